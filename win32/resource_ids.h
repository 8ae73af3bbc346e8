// Resource ids of raravoz.exe, shared by its resource script and its code. The program icon is
// icon 1, as in every Raravoz program.
#pragma once

#define IDI_PROGRAM 1

// Each picture at 1x is followed by the same picture at 2x.
#define IDB_BANNER_1X 200
#define IDB_BANNER_2X 201
#define IDB_BEGIN_NORMAL_1X 210
#define IDB_BEGIN_NORMAL_2X 211
#define IDB_BEGIN_HIGHLIGHT_1X 212
#define IDB_BEGIN_HIGHLIGHT_2X 213
#define IDB_OPTIONS_NORMAL_1X 214
#define IDB_OPTIONS_NORMAL_2X 215
#define IDB_OPTIONS_HIGHLIGHT_1X 216
#define IDB_OPTIONS_HIGHLIGHT_2X 217
