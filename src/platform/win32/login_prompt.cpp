// The login prompt on Windows: the modal login form, laid out in pixels as
// the form's table gives it.
#include "platform/login_prompt.h"

#include <windows.h>

#include "platform/win32/login_resource.h"

namespace odbc2vok::platform {

namespace {

constexpr int kClientWidth = 281, kClientHeight = 185;
constexpr int kPanelLeft = 12, kPanelTop = 7, kPanelWidth = 257, kPanelHeight = 138;
constexpr int kMaxEntry = 31;

struct Login {
  const std::string* database;
  std::string user_name;
  std::string password;
};

struct Place {
  int id, left, top, width, height;
  bool in_panel;
};

// Positions of the table; a height of 0 keeps a label's own height.
constexpr Place kPlaces[] = {
    {IDC_MAINPANEL, kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight, false},
    {IDC_LABEL3, 10, 6, 70, 16, true},
    {IDC_DATABASENAME, 91, 6, 150, 16, true},
    {IDC_SEPARATOR, 1, 24, 254, 9, true},
    {IDC_KEYIMAGE, 8, 40, 69, 89, true},
    {IDC_LABEL1, 90, 35, 120, 16, true},
    {IDC_USERNAME, 88, 56, 153, 21, true},
    {IDC_LABEL2, 90, 87, 120, 16, true},
    {IDC_PASSWORD, 88, 104, 153, 21, true},
    {IDOK, 109, 154, 75, 25, false},
    {IDCANCEL, 190, 154, 75, 25, false},
};

std::string Text(HWND dialog, int id) {
  char buffer[kMaxEntry + 2] = {};
  GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
  return buffer;
}

void LayOut(HWND dialog) {
  RECT frame = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER);
  for (const Place& place : kPlaces) {
    const int left = place.left + (place.in_panel ? kPanelLeft : 0);
    const int top = place.top + (place.in_panel ? kPanelTop : 0);
    SetWindowPos(GetDlgItem(dialog, place.id), nullptr, left, top, place.width, place.height, SWP_NOZORDER);
  }
}

// The database name's label grows with its text, but stops 5 pixels short of
// the panel's right edge.
void FitDatabaseName(HWND dialog, const std::string& name) {
  HWND label = GetDlgItem(dialog, IDC_DATABASENAME);
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
  SIZE extent = {};
  GetTextExtentPoint32A(dc, name.c_str(), static_cast<int>(name.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  int width = extent.cx;
  const int left = 91;
  if (left + width >= kPanelWidth) width = kPanelWidth - left - 5;
  SetWindowPos(label, nullptr, 0, 0, width, 16, SWP_NOMOVE | SWP_NOZORDER);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  Login* login = reinterpret_cast<Login*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      login = reinterpret_cast<Login*>(lparam);
      SetWindowLongPtrA(dialog, DWLP_USER, lparam);
      LayOut(dialog);
      SetDlgItemTextA(dialog, IDC_DATABASENAME, login->database->c_str());
      FitDatabaseName(dialog, *login->database);
      SetDlgItemTextA(dialog, IDC_USERNAME, login->user_name.c_str());
      SetDlgItemTextA(dialog, IDC_PASSWORD, "");
      SendDlgItemMessageA(dialog, IDC_USERNAME, EM_SETLIMITTEXT, kMaxEntry, 0);
      SendDlgItemMessageA(dialog, IDC_PASSWORD, EM_SETLIMITTEXT, kMaxEntry, 0);
      SendDlgItemMessageA(dialog, IDC_PASSWORD, EM_SETPASSWORDCHAR, '*', 0);
      SetFocus(GetDlgItem(dialog, login->user_name.empty() ? IDC_USERNAME : IDC_PASSWORD));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        login->user_name = Text(dialog, IDC_USERNAME);
        login->password = Text(dialog, IDC_PASSWORD);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {  // the Cancel button, Escape and the close box
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

bool ShowLoginPrompt(const std::string& database, std::string& user_name, std::string& password) {
  Login login{&database, user_name, std::string()};
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_LOGIN), nullptr, DialogProc,
                                   reinterpret_cast<LPARAM>(&login));
  if (result != IDOK) return false;
  user_name = login.user_name;
  password = login.password;
  return true;
}

}  // namespace odbc2vok::platform
