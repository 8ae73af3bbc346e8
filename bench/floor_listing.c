/* The floor of listing and writing a folder's page on Windows: one FindFirstFileExW pass over
 * the folder, then a file of the page's size written, flushed and renamed over floor.htm.
 * Usage: floor_listing.exe FOLDER BYTES   (FOLDER a full path; built by bench-windows-listing.sh) */
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    wchar_t pattern[32768], temporary[32768], page[32768];
    swprintf(pattern, 32768, L"\\\\?\\%ls\\*", argv[1]);
    swprintf(temporary, 32768, L"\\\\?\\%ls\\.floor.tmp", argv[1]);
    swprintf(page, 32768, L"\\\\?\\%ls\\floor.htm", argv[1]);
    const DWORD bytes = (DWORD)wcstoul(argv[2], NULL, 10);

    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(pattern, FindExInfoBasic, &data, FindExSearchNameMatch, NULL,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return 1;
    unsigned long entries = 0;
    do {
        ++entries;
    } while (FindNextFileW(find, &data));
    FindClose(find);

    char* text = malloc(bytes);
    if (text == NULL) return 1;
    memset(text, 'x', bytes);
    HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN, NULL);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE || !WriteFile(file, text, bytes, &written, NULL) ||
        !FlushFileBuffers(file) || !CloseHandle(file) ||
        !MoveFileExW(temporary, page, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 1;
    }
    printf("%lu entries\n", entries);
    return 0;
}
