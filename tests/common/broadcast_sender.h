// What SEND does on another workstation, for tests of the receiving side: one
// broadcast from a connection of that workstation's shell to a connection number
// of the same server.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "native/nw_test_support.h"
#include "platform/nwshell/nw_shell.h"

inline testing::AssertionResult sendBroadcast(NwShell& station, int from, std::uint8_t to, const std::string& text) {
    NetWareRegisters prefer;
    prefer.ah = 0xF0;
    prefer.al = 0x00;
    prefer.dx = static_cast<std::uint16_t>(from);
    station.serve(prefer);
    nwtest::Request req;
    req.u8(0x00).u8(1).u8(to).name(text).u8(0).done();
    nwtest::Reply rep(2);
    const std::uint8_t code = nwtest::call([&station](NetWareRegisters& r) { station.serve(r); }, 0xE1, req, rep);
    if (code != 0) return testing::AssertionFailure() << "broadcast code " << int{code} << ": " << text;
    if (rep.at(3) != 0) return testing::AssertionFailure() << "not queued (" << int{rep.at(3)} << "): " << text;
    return testing::AssertionSuccess();
}
