// The registered-mail receipt: 14 bytes that the reader's workstation drops into the
// sender's mailbox, named with eight capital letters and ".RED".
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct RECEIPTFILE {
    // First 7 bytes of the read copy's stamp: year % 100, month, day, hour, minute,
    // second, hundredths.
    std::array<std::uint8_t, 7> stamp;
    // Time of reading in the same order, with 0xFF in place of the hundredths, so a
    // rewritten log stamp can never match a message stamp again.
    std::array<std::uint8_t, 7> readTime;
};
#pragma pack(pop)
static_assert(sizeof(RECEIPTFILE) == 14);
static_assert(offsetof(RECEIPTFILE, readTime) == 7);

inline constexpr std::uint8_t RECEIPT_READ_MARK = 0xFF;
