// The login's cryptography against published answers, on both hosts (OpenSSL
// natively, CNG under Wine): SHA-256, PBKDF2-HMAC-SHA256, HKDF, SCRAM's proofs; the
// password block of SET_PASSWORD; and the owner-only state of a file that holds a
// session secret.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/hex_bytes.h"
#include "common/test_env.h"
#include "platform/nwshell/nw_host.h"
#include "platform/nwshell/nw_shell.h"
#include "platform/nwwire/nw_auth.h"
#include "temp_root.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#else
#include <sys/stat.h>
#endif

namespace {

using nwtest::bytes;
using nwtest::hex;
using nwtest::unhex;

TEST(NwCrypto, Sha256) {
    std::array<uint8_t, 32> out{};
    ASSERT_TRUE(nwhost::sha256(bytes("abc"), out));
    EXPECT_EQ(hex(out), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(NwCrypto, Pbkdf2HmacSha256) {
    // RFC 7914, section 11, and the common 32-byte vector.
    struct Case {
        const char* password;
        const char* salt;
        uint32_t iterations;
        std::size_t length;
        const char* expected;
    };
    const Case cases[] = {
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
        {"password", "salt", 4096, 32, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.length);
        ASSERT_TRUE(nwhost::pbkdf2Sha256(c.password, bytes(c.salt), c.iterations, out)) << c.password;
        EXPECT_EQ(hex(out), c.expected) << c.password;
    }
}

TEST(NwCrypto, Hkdf) {
    // RFC 5869, test cases 1 and 3 (no salt, no info).
    struct Case {
        std::vector<uint8_t> salt, info;
        const char* prk;
        const char* okm;
    };
    const Case cases[] = {
        {unhex("000102030405060708090a0b0c"), unhex("f0f1f2f3f4f5f6f7f8f9"),
         "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {{}, {}, "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    const std::vector<uint8_t> ikm(22, 0x0b);
    for (const Case& c : cases) {
        nwwire::Key prk{};
        ASSERT_TRUE(nwwire::hkdfExtract(c.salt, ikm, prk));
        EXPECT_EQ(hex(prk), c.prk);
        std::vector<uint8_t> okm(42);
        ASSERT_TRUE(nwwire::hkdfExpand(prk, c.info, okm));
        EXPECT_EQ(hex(okm), c.okm);
    }
}

TEST(NwCrypto, ScramProofsAreRfc7677s) {
    // RFC 7677's exchange: user "user", password "pencil".
    const auto salt = unhex("5b6d99689d12358eeca04b141236fa81");
    nwwire::Key salted{};
    ASSERT_TRUE(nwhost::pbkdf2Sha256("pencil", salt, 4096, salted));
    const auto message = bytes(
        "n=user,r=rOprNGfwEbeRWgbNEkqO,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
        "s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096,c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0");
    nwwire::ScramKeys keys;
    nwwire::Key proof{}, signature{};
    ASSERT_TRUE(nwwire::scramKeys(salted, keys));
    ASSERT_TRUE(nwwire::clientProof(keys, message, proof));
    ASSERT_TRUE(nwwire::serverSignature(keys, message, signature));
    EXPECT_EQ(hex(proof), "747cdb65aa56224e2352137e52d7bdcad6a0f738df30782caa69a2cfb0277554");
    EXPECT_EQ(hex(signature), "eabae24d1062db75a9451ff0b6ea7e98c8546549ff741e672d3251b2397de46e");
}

TEST(NwCrypto, APasswordBlockOpensOnlyForItsSessionAndRequest) {
    nwwire::Secret secret{};
    secret.fill(0x11);
    const auto plain = nwwire::passwordBlock("old one", "new one");
    ASSERT_EQ(plain.size(), nwwire::kSealedSize);
    auto sealed = plain;
    ASSERT_TRUE(nwwire::sealPasswords(secret, 7, 42, sealed));
    EXPECT_EQ(hex(sealed).find(hex(bytes("old one"))), std::string::npos);
    EXPECT_EQ(hex(sealed).find(hex(bytes("new one"))), std::string::npos);

    // Opened with the same secret, connection and sequence number only.
    nwwire::Secret other = secret;
    other[31] ^= 1;
    struct Case {
        const char* what;
        const nwwire::Secret& secret;
        uint32_t connection;
        uint64_t sequence;
        bool opens;
    };
    const Case cases[] = {
        {"its own", secret, 7, 42, true},
        {"another request", secret, 7, 43, false},
        {"another connection", secret, 8, 42, false},
        {"another session", other, 7, 42, false},
    };
    for (const Case& c : cases) {
        auto block = sealed;
        ASSERT_TRUE(nwwire::sealPasswords(c.secret, c.connection, c.sequence, block));
        std::string oldPassword, newPassword;
        const bool opened = nwwire::passwordsOf(block, oldPassword, newPassword);
        EXPECT_EQ(opened && oldPassword == "old one" && newPassword == "new one", c.opens) << c.what;
    }
    std::string a, b;
    EXPECT_FALSE(nwwire::passwordsOf(std::vector<uint8_t>(nwwire::kSealedSize - 1), a, b)) << "short";
    auto trailing = plain;
    trailing.back() = 1;
    EXPECT_FALSE(nwwire::passwordsOf(trailing, a, b)) << "something after the two texts";
}

TEST(NwCrypto, AnOwnerOnlyFileIsItsUsersAlone) {
    nwtest::TempRoot root{"owneronly"};
    const std::string path = root.path + "/state.dat";
    std::ofstream(path) << "secret";
    ASSERT_TRUE(nwhost::makeOwnerOnly(root.path, true));
    ASSERT_TRUE(nwhost::makeOwnerOnly(path, false));
#ifdef _WIN32
    // On Windows one ACE, for this process's user, nothing inherited from above. Wine
    // keeps no ACL of its own here but maps it to the host file's mode and shows that
    // mode back as ACEs (the user, SYSTEM, Everyone for what others may do): there
    // no ACE may be left for anyone else.
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    alignas(TOKEN_USER) uint8_t user[512];
    DWORD n = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof user, &n));
    CloseHandle(token);
    const PSID me = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
    alignas(SID) uint8_t system[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof system;
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize));
    for (const std::string& p : {path, root.path}) {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_EQ(GetNamedSecurityInfoA(p.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                        nullptr, &sd),
                  static_cast<DWORD>(ERROR_SUCCESS))
            << p;
        ASSERT_NE(dacl, nullptr) << p;
        bool mine = false;
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            ASSERT_TRUE(GetAce(dacl, i, &ace));
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
            const PSID sid = reinterpret_cast<PSID>(&allowed->SidStart);
            mine = mine || EqualSid(sid, me);
            EXPECT_TRUE(EqualSid(sid, me) || EqualSid(sid, system)) << p << ": ACE " << i << " lets someone else in";
        }
        EXPECT_TRUE(mine) << p;
        LocalFree(sd);
    }
#else
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(root.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

// The native programs of a workstation (nw login) and its Windows ones under Wine
// keep their sessions in one state file, named by XDG_STATE_HOME (./run sets it;
// Wine passes no HOME on), in the form each host opens.
TEST(NwCrypto, TheStateFileIsOneForTheWorkstationsNativeAndWindowsPrograms) {
    const std::string xdg = nwhost::environment("XDG_STATE_HOME"), home = nwhost::environment("HOME");
    setTestEnv("XDG_STATE_HOME", "/tmp/vl-state");
    EXPECT_EQ(NWCLIENTSTATEPATH("ws-1"), nwhost::nativeRootPath("/tmp/vl-state") + "/velantrix/WS-1.dat");
#ifndef _WIN32
    setTestEnv("XDG_STATE_HOME", nullptr);
    setTestEnv("HOME", "/tmp/vl-home");
    EXPECT_EQ(NWCLIENTSTATEPATH("ws-1"), "/tmp/vl-home/.local/state/velantrix/WS-1.dat");
#endif
    setTestEnv("XDG_STATE_HOME", xdg.empty() ? nullptr : xdg.c_str());
    setTestEnv("HOME", home.empty() ? nullptr : home.c_str());
}

}  // namespace
