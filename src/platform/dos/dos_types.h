// The values the DOS file services and their host backends pass between them.
#pragma once
#include <cstdint>
#include <string>

// A file descriptor, or a HANDLE in the Win32 build.
using DosNativeHandle = std::intptr_t;

enum class DosAccess : std::uint8_t { Read, Write, ReadWrite };
// Deny-none: others may read and write. Deny-write: others may only read, and the
// open fails when another holder already has write access.
enum class DosShare : std::uint8_t { DenyNone, DenyWrite };
enum class DosSeek : std::uint8_t { Begin, Current, End };

struct DosFindData {
    std::string name;         // name alone, as stored
    std::uint8_t attributes;  // DOS_ATTR_* (dos_file.h)
    std::uint16_t time;       // packed DOS time of the last modification (DOSPACKTIME)
    std::uint16_t date;       // packed DOS date (DOSPACKDATE)
    std::uint32_t size;       // bytes; larger files report 0xFFFFFFFF
};

// A moment of the workstation clock, local time.
struct DosDateTime {
    int year;        // full year
    int month;       // 1-12
    int day;         // 1-31
    int dayOfWeek;   // 0 Sunday
    int hour;
    int minute;
    int second;
    int hundredths;  // 0-99
};
