// One nwserver on threads of this process, serving the file server CORP of a network
// root on a free loopback port.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/nwserver/nw_listener.h"
#include "platform/nwserver/nw_server.h"
#include "platform/nwserver/nw_transport.h"
#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_layout.h"
#include "platform/nwshell/nw_network.h"

namespace nwtest {

// A user of CORP with a password, and its bindery ID.
inline void addUser(nwnet::Network& net, const std::string& name, const std::string& password, uint32_t& id) {
    ASSERT_EQ(net.createUser("CORP", name, id), 0) << name;
    nwbind::Bindery b(net.serverDir("CORP"));
    ASSERT_TRUE(b.open());
    ASSERT_EQ(b.setPassword(id, password), 0) << name;
}

struct InProcessServer {
    std::unique_ptr<nwserve::Server> server;
    std::unique_ptr<nwserve::Listener> listener;
    int port = 0;

    // Serves root with the options as the test wants them.
    void start(nwserve::Options o, const std::string& root, nwserve::ListenerOptions lo = {}) {
        stop();
        o.root = root;
        server = std::make_unique<nwserve::Server>(o);
        std::string error;
        ASSERT_TRUE(server->open(error)) << error;
        listener = std::make_unique<nwserve::Listener>(*server, lo);
        port = listener->listen("CORP", "127.0.0.1", 0, error);
        ASSERT_NE(port, 0) << error;
        ASSERT_TRUE(listener->start(error)) << error;
    }
    void stop() {
        listener.reset();
        server.reset();
    }
    ~InProcessServer() { stop(); }

    std::unique_ptr<nwserve::Transport> connect() const {
        auto t = std::make_unique<nwserve::Transport>();
        std::string error;
        EXPECT_TRUE(t->connect("127.0.0.1", port, error)) << error;
        t->setTimeout(10000);
        return t;
    }
    std::unique_ptr<nwserve::Transport> loggedIn(const std::string& station, const std::string& name,
                                                 const std::string& password) const {
        auto t = connect();
        EXPECT_EQ(t->login("CORP", station, 0, nwlayout::kTypeUser, name, password), nwcc::kOk) << name;
        return t;
    }
};

}  // namespace nwtest
