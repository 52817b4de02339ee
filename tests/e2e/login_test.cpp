// Signing in and out with the built binary against the local test service:
// the pasted key's rules, the device flow's lines, what lands in
// credentials.toml, and that the token shows nowhere, not even in a trace log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/device_plan.hpp"
#include "tests/e2e/e2e_util.hpp"
#include "tests/fake_service/service.hpp"

namespace {

using tessarin::fake::Answer;
using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;
using testing::HasSubstr;
using testing::Not;

// Handed out by the planned device poll, then looked for in the credentials file and, piece by
// piece, in the trace output.
const std::string kDeviceToken = "signin_PLANTEDdeviceTokenQx7Zr2Kp9Wm4";

// The sandbox and the service last for the whole test, so one run can use the login that an
// earlier run stored. Recorded requests add up as well, until service.reset().
class LoginCommand : public testing::Test {
protected:
    /// The binary with `input` on stdin, the file store, and this service.
    Result run(const std::string& args, const std::string& input, const std::string& env = "") {
        const auto in = box.root / "in", out = box.root / "out", err = box.root / "err";
        std::ofstream(in, std::ios::binary) << input;
        // env -i drops the caller's variables, so a TESSARIN_ setting of the developer cannot
        // change a result. The extra env comes after the fixed assignments, so it can override
        // them. It goes to the shell unquoted, as args does, and the caller must quote words that
        // hold spaces.
        const std::string cmd = "env -i PATH=\"$PATH\" HOME='" + box.root.string() + "' TESSARIN_CONFIG_DIR='" +
                                box.config.string() + "' TESSARIN_API_URL=" + service.base_url() +
                                " TESSARIN_CREDENTIAL_STORE=file " + env + " '" + TESSARIN_BIN + "' " + args + " <'" +
                                in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(cmd.c_str());
        Result r;
        // A shell that did not exit normally gives -1, which no test expects.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = tessarin_e2e::slurp(out);
        r.err = tessarin_e2e::slurp(err);
        return r;
    }
    std::string credentials() const { return tessarin_e2e::slurp(box.config / "credentials.toml"); }
    // Compares the whole target with its query string: /v1/usage would not count a request for
    // /v1/usage?period=month.
    std::size_t count(std::string_view path) const {
        std::size_t n = 0;
        for (const auto& request : service.requests()) n += request.target == path;
        return n;
    }
    void plan_quick_device_flow() {
        // Approved at the first poll, which an interval of 0 makes at once: the
        // pending polls, a second apart, are the unit tests' (on a clock seam).
        tessarin_e2e::plan_device_codes(service);
        service.plan("POST", "/v1/auth/device/token",
                     Answer::json(200, R"({"access_token":")" + kDeviceToken + R"(","token_type":"bearer"})"));
    }

    tessarin::fake::FakeService service;
    Sandbox box;
};

const char* kConsent = "By signing in you agree to the Tessarin Terms of Service";

TEST_F(LoginCommand, APastedKeyIsTrimmedCheckedProvedAndStored) {
    struct Case {
        std::string input;
        int code;
        std::string stored;  // the token kept, when it is kept
        std::string shown;   // in stdout, or in stderr for an error
    };
    // The longest token accepted. The same text with one more character is refused below, which
    // pins the bound between 512 and 513.
    const std::string longest(512, 'k');
    // The first input has a byte order mark, blanks, a carriage return and a second line, and only
    // the bare token of the first line may be kept. The 512-character token has no tsk_ prefix,
    // and its login is reported as an account with a plan, not as an API key. Malformed tokens end
    // with code 3, an input with no token at all with code 2.
    for (const Case& c : std::vector<Case>{
             {"\xEF\xBB\xBF  tsk_pasted_key  \r\nignored\n", 0, "tsk_pasted_key",
              "logged in with an API key of someone@example.com\n"},
             {longest + "\n", 0, longest, "logged in as someone@example.com (plan free)\n"},
             {longest + "k\n", 3, "",
              "error: unauthenticated: that is not a valid token: a token is one word of visible ASCII characters"},
             {"tsk_two words\n", 3, "", "error: unauthenticated: that is not a valid token"},
             {"tsk_caf\xC3\xA9\n", 3, "", "error: unauthenticated: that is not a valid token"},
             {"", 2, "", "error: no API key on stdin\n"},
             {" \t \n", 2, "", "error: no API key on stdin\n"},
         }) {
        // Without a clean service and configuration, the request counts and the checks for an
        // absent file would see what the case before left behind.
        service.reset();
        std::filesystem::remove_all(box.config);
        const Result r = run("login --with-token", c.input);
        EXPECT_EQ(r.code, c.code) << c.input << r.err;
        // The consent comes first, whatever follows.
        EXPECT_TRUE(r.err.starts_with(kConsent)) << r.err;
        EXPECT_THAT(r.err, Not(HasSubstr("Paste your API key")));  // stdin is no terminal
        if (c.code == 0) {
            EXPECT_EQ(r.out, c.shown);
            // Exactly one request proves the token with the service.
            EXPECT_EQ(count("/v1/me"), 1u);
            EXPECT_THAT(credentials(), HasSubstr("token = \"" + c.stored + "\""));
            struct stat info {};
            ASSERT_EQ(::stat((box.config / "credentials.toml").c_str(), &info), 0);
            // The mask drops the file type bits. Only the owner may read or write the file that
            // holds the token.
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        } else {
            EXPECT_THAT(r.err, HasSubstr(c.shown));
            // A malformed token is refused locally, so it never leaves the machine.
            EXPECT_TRUE(service.requests().empty());
            EXPECT_FALSE(std::filesystem::exists(box.config / "credentials.toml"));
        }
    }
}

TEST_F(LoginCommand, TheDeviceFlowShowsTheCodeWaitsAndSignsIn) {
    plan_quick_device_flow();
    const Result r = run("login --no-browser --name 'my box'", "");
    ASSERT_EQ(r.code, 0) << r.err;
    // Only the outcome goes to stdout. The code, the address and the waiting line go to stderr, so
    // a script can read stdout alone.
    EXPECT_EQ(r.out, "logged in as someone@example.com (plan free)\n");
    EXPECT_THAT(r.err, HasSubstr("Your code: WXYZ-1234\nOpen this URL to sign in: https://example.com/device\n"));
    EXPECT_THAT(r.err, HasSubstr("waiting for the sign-in to be approved..."));
    // The planned answer approves the first poll, so a second one would mean that the client went
    // on after it had its token.
    EXPECT_EQ(count("/v1/auth/device/token"), 1u);
    EXPECT_THAT(credentials(), HasSubstr("token = \"" + kDeviceToken + "\""));
}

TEST_F(LoginCommand, JsonLoginAndLogoutPrintDocuments) {
    plan_quick_device_flow();
    Result r = run("login --json", "");
    ASSERT_EQ(r.code, 0) << r.err;
    // Even with --json the sign-in details go to stderr, as one line, which leaves the account as
    // the only document on stdout.
    EXPECT_THAT(r.err, HasSubstr("\n{\"verification_uri\":\"https://example.com/device\",\"verification_uri_complete\":"
                                 "\"https://example.com/device?code=WXYZ-1234\",\"user_code\":\"WXYZ-1234\","
                                 "\"expires_in\":600,\"interval\":0}\n"));
    EXPECT_TRUE(r.out.starts_with("{\"id\":\"u_fixture\",\"email\":\"someone@example.com\"")) << r.out;

    r = run("logout --json", "");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"logged_out\":true}\n");
    EXPECT_EQ(count("/v1/auth/logout"), 1u);
    EXPECT_FALSE(std::filesystem::exists(box.config / "credentials.toml"));
    // The login is gone by now, and logging out again is a note with exit code 0, not an error.
    r = run("logout", "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "no stored login\n");
}

TEST_F(LoginCommand, ErrorsFromTheServiceShowTheirCodeAndRefusedAddressesDoNot) {
    // The device codes are planned next with an interval of 0, so the first poll meets this
    // refusal without a wait.
    service.plan("POST", "/v1/auth/device/token", Answer::error(400, "access_denied", "declined in the browser"));
    service.plan(
        "POST", "/v1/auth/device",
        Answer::json(200, R"({"device_code":"dc","user_code":"U","verification_uri":"https://e.test/d",)"
                          R"("verification_uri_complete":"https://e.test/d?c","expires_in":600,"interval":0})"));
    Result r = run("login", "");
    EXPECT_EQ(r.code, 3);
    EXPECT_THAT(r.err, HasSubstr("error: access_denied: declined in the browser\nhint: the sign-in was denied"));

    // The same answer, except that the address carries a user name and password before the host.
    // The client must refuse to show it as a page to open.
    service.plan(
        "POST", "/v1/auth/device",
        Answer::json(200, R"({"device_code":"dc","user_code":"U","verification_uri":"https://u:p@e.test/d",)"
                          R"("verification_uri_complete":"https://e.test/d?c","expires_in":600,"interval":0})"));
    r = run("login", "");
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("error: the sign-in address from the API is not safe to open: https://u:p@e.test/d"));

    // A plain-http service elsewhere is refused before anything is sent.
    r = run("login --api-url http://192.0.2.1", "");
    // The host belongs to a range reserved for documentation. The test service is on plain http
    // too, so it is the host that makes the difference.
    EXPECT_NE(r.code, 0);
    EXPECT_THAT(r.err, HasSubstr("refusing to send your token over plain http to http://192.0.2.1"));
    EXPECT_THAT(r.err, Not(HasSubstr("Your code")));
}

TEST_F(LoginCommand, KeysRunWithTheStoredLogin) {
    ASSERT_EQ(run("login --with-token", "tsk_stored_for_keys\n").code, 0);
    Result r = run("keys list", "");
    EXPECT_EQ(r.code, 0) << r.err;
    // An empty list leaves stdout empty and puts the hint on stderr, while the JSON form still
    // prints a valid document, [].
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("no API keys; create one on the Account page"));
    EXPECT_EQ(run("--json keys list", "").out, "[]\n");

    // Forgets the requests of the login and the listings, so the check after the loop sees only
    // what the refused ids sent.
    service.reset();
    // The inner quotes are for the shell: they keep the id with a space one argument and pass the
    // last one as an empty argument. All three must be refused before a request is made.
    for (const char* id : {"'a/b'", "'a b'", "''"}) {
        r = run(std::string("keys revoke ") + id, "");
        EXPECT_EQ(r.code, 2) << id;
        EXPECT_THAT(r.err, HasSubstr("error: invalid key id"));
    }
    EXPECT_TRUE(service.requests().empty());
    r = run("--json keys revoke key_1", "");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"revoked\":\"key_1\"}\n");
    // Fatal, because the next line indexes the first request.
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].header("authorization"), "Bearer tsk_stored_for_keys");
}

TEST_F(LoginCommand, UsageRefusesItsWindowBeforeSendingAndWhoamiPassesTheAccountThrough) {
    ASSERT_EQ(run("login --with-token", "tsk_stored_for_usage\n").code, 0);
    service.reset();
    // 0 and 401 lie outside the range for days. Months have a tighter bound of their own, which
    // 121 already passes.
    for (const char* args :
         {"usage --limit 0", "usage --limit 401", "usage --months --limit 121", "usage --months --limit 400"}) {
        const Result r = run(args, "");
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_THAT(r.err, HasSubstr("is out of range: --limit counts")) << args;
    }
    EXPECT_TRUE(service.requests().empty());

    Result r = run("usage", "");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "no queries in the last 30 days\n");
    EXPECT_EQ(run("--json usage --months", "").out, "[]\n");
    ASSERT_EQ(service.requests().size(), 2u);
    // Index 1 is the second run, the one with --months. With no --limit it asks for 12 months.
    EXPECT_EQ(service.requests()[1].target, "/v1/usage?period=month&limit=12");

    r = run("--json whoami", "");
    EXPECT_EQ(r.code, 0) << r.err;
    // The JSON form must equal the service's fixture byte for byte, so fields are neither dropped
    // nor reordered.
    EXPECT_EQ(r.out, tessarin_e2e::slurp(tessarin::fake::FakeService::default_fixtures() / "me.json"));
    r = run("whoami", "");
    EXPECT_THAT(r.out, HasSubstr("\ncredential: API key from the credentials file, spends the api balance\n"));
}

TEST_F(LoginCommand, ATraceLogShowsTheTokenNowhere) {
    const std::string pasted = "tso_RXWHDOsmhhiuHupQf7Cz6Pg3Rp0Px3";
    // The order gives the logout a stored login to end. Every run gets the pasted key on stdin,
    // also those that sign in through the browser.
    for (const std::string args : {"-v login --with-token", "-v login --no-browser", "-v logout", "-v --json login"}) {
        if (args.find("--with-token") == std::string::npos) plan_quick_device_flow();
        const Result r = run(args, pasted + "\n", "TESSARIN_LOG=trace");
        EXPECT_EQ(r.code, 0) << args << r.err;
        for (const std::string& secret : std::vector<std::string>{pasted, kDeviceToken}) {
            // Slides a window of ten characters over each token, 25 windows for the 34 characters
            // of the pasted one, so a token cut short in the log is found as well as a whole one.
            for (std::size_t at = 0; at + 10 <= secret.size(); ++at) {
                EXPECT_THAT(r.out + r.err, Not(HasSubstr(secret.substr(at, 10)))) << args;
            }
        }
        // Without this check a run that logged nothing would pass the search above.
        EXPECT_THAT(r.err, HasSubstr("DEBUG "));  // the log is on
    }
}

}  // namespace
