/*
 * Brings a recipient into stored form by parsing it, substituting a nickname at most once and
 * leaving out the current server's name; a separate helper packs an address into a record's fixed
 * fields.
 */
#include "addressing/recipient_form.h"

#include <cstddef>

#include "addressing/nicknames.h"
#include "addressing/recipient_entry.h"
#include "addressing/recipient_parse.h"
#include "netware/bindery.h"
#include "netware/names.h"

void EXPANDMSGRECIPIENT(std::string& address, std::string& user, std::string& server) {
    address.clear();
    if (user.empty()) {
        server.clear();
        return;
    }
    // Must precede the lookup, which matches nothing unless the server equals the current one.
    if (server.empty()) server = currentServer();
    std::string expansion;
    CHECKFORNICKNAME(user, server, expansion);
    if (!expansion.empty()) {
        PARSEMSGRECIPIENT(expansion, user, server);
        // A damaged book record without a user names nobody.
        if (user.empty()) {
            server.clear();
            return;
        }
    }
    // With current server SRV1, an expansion "ANN @ SRV1" becomes "ANN", while "ANN @ SRV2" stays
    // whole.
    address = user;
    if (!NAMESEQUAL(server, currentServer())) {
        address += MHS_SPACE_AT_SPACE;
        address += server;
    }
}

void PARSEANDEXPANDMSGRECIPIENT(std::string& text) {
    std::string user, server;
    PARSEMSGRECIPIENT(text, user, server);
    // text can serve as output because the parser has already copied both names out of it.
    EXPANDMSGRECIPIENT(text, user, server);
}

void setRecordAddress(MAILMESSAGE& record, std::string_view address) {
    constexpr std::size_t both = sizeof record.user + sizeof record.host;
    // The single write across user and host below relies on the two being adjacent.
    static_assert(offsetof(MAILMESSAGE, host) == offsetof(MAILMESSAGE, user) + sizeof(MAILMESSAGE::user));
    static_assert(RECORD_ADDRESS_MAX == both - 1);
    // Strictly less leaves room for the NUL: 47 characters fit, 48 run on into host.
    if (address.size() < record.user.size()) {
        setFieldText(record.user, address);
    } else if (address.size() <= RECORD_ADDRESS_MAX) {
        setFieldText(record.user.data(), both, address);
    } else {
        std::string user, server;
        PARSEMSGRECIPIENT(address, user, server);
        setFieldText(record.user, user);
        setFieldText(record.host, server);
    }
}
