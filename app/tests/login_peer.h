#pragma once
// The login service of the sign-in tests (tools/peer/login_server.py) over
// HTTPS with a certificate of a CA made for the test run by openssl, plus a
// second CA that signed nothing. The server's request log is read back as
// JSON lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "spawned_server.h"
#include "test_support.h"

namespace login_peer {

struct certificates {
    test_support::temp_dir dir;
    std::string ca, other_ca, cert, key;
    bool made = false;
    std::string error;

    certificates() {
        const std::string d = test_support::shell_quote(dir.path());
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string script =
            "set -e; cd " + d + ";"
            "openssl req -x509" + ec + " -keyout ca.key -out ca.pem -days 2 -subj /CN=test-ca 2>&1;"
            "openssl req -x509" + ec + " -keyout other.key -out other.pem -days 2 -subj /CN=other-ca 2>&1;"
            "openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=localhost 2>&1;"
            "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > ext;"
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem "
            "-days 2 -extfile ext 2>&1";
        const test_support::command_result r = test_support::run_command(script);
        made = r.status == 0;
        error = r.out;
        ca = dir.file("ca.pem");
        other_ca = dir.file("other.pem");
        cert = dir.file("server.pem");
        key = dir.file("server.key");
    }
};

// The server over TLS (or plain HTTP with tls false), logging to log.
class server : public test_support::spawned_server {
public:
    server(const certificates& c, const std::string& log, bool tls = true)
        : spawned_server("login_server.py", args(c, log, tls)) {}
    std::string url(bool tls = true) const {
        return std::string(tls ? "https" : "http") + "://127.0.0.1:" + port() + "/login";
    }

private:
    static std::vector<std::string> args(const certificates& c, const std::string& log, bool tls) {
        std::vector<std::string> a = {"--log", log, "--timeout", "120"};
        if (tls) a.insert(a.end(), {"--cert", c.cert, "--key", c.key});
        return a;
    }
};

// What a test suite shares: the certificates, a log folder and the TLS
// server logging to requests.log in it (none when openssl failed).
struct shared_peer {
    certificates certs;
    test_support::temp_dir logs;
    std::unique_ptr<server> peer;

    shared_peer() {
        if (certs.made) peer = std::make_unique<server>(certs, logs.file("requests.log"));
    }
    std::string requests() const { return test_support::read_file(logs.file("requests.log")); }
};

}  // namespace login_peer
