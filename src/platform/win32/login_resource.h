// Resource identifiers of the login form.
#pragma once

#define IDD_LOGIN 100
#define IDB_KEY 101
#define IDC_MAINPANEL 1000
#define IDC_LABEL3 1001
#define IDC_DATABASENAME 1002
#define IDC_SEPARATOR 1003
#define IDC_KEYIMAGE 1004
#define IDC_LABEL1 1005
#define IDC_USERNAME 1006
#define IDC_LABEL2 1007
#define IDC_PASSWORD 1008
