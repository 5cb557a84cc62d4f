/* The numbers the program and its resources agree on: the configuration
   dialog's template, style and controls, and the icon. Plain defines, so the
   resource compiler reads this file as well as C++ does. */
#pragma once

#define NELISAV_CONFIG_DIALOG 2003
/* WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT: the .scr's
   template, and the Linux dialog's window record, which keeps the same style. */
#define NELISAV_CONFIG_DIALOG_STYLE 0x80C800C0
#define NELISAV_COUNT_EDIT 1024
#define NELISAV_COUNT_SPIN 1037
/* The icon group (the class asks for icon 100, which the module does not hold). */
#define NELISAV_ICON 118
