/* The numbers the program and its resources agree on: the configuration
   dialog's template and controls. Plain defines, so the resource compiler
   reads this file as well as C++ does. */
#pragma once

#define NELISAV_CONFIG_DIALOG 2003
#define NELISAV_COUNT_EDIT 1024
#define NELISAV_COUNT_SPIN 1037
