// One nwserver on threads of this process, serving file servers of a network root
// (CORP unless told) each on a free loopback port.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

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
    int port = 0;                       // the first server's
    std::map<std::string, int> ports;   // by server name

    // Serves root with the options as the test wants them.
    void start(nwserve::Options o, const std::string& root, nwserve::ListenerOptions lo = {},
               const std::vector<std::string>& names = {"CORP"}) {
        stop();
        o.root = root;
        server = std::make_unique<nwserve::Server>(o);
        std::string error;
        ASSERT_TRUE(server->open(error)) << error;
        listener = std::make_unique<nwserve::Listener>(*server, lo);
        for (const std::string& name : names) {
            const int p = listener->listen(name, "127.0.0.1", 0, error);
            ASSERT_NE(p, 0) << name << ": " << error;
            ports[name] = p;
        }
        port = ports[names.front()];
        ASSERT_TRUE(listener->start(error)) << error;
    }
    void stop() {
        listener.reset();
        server.reset();
        ports.clear();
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
