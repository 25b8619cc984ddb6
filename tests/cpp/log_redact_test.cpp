// log_redact_test.cpp — bodies as the send and receive log lines show them: no credential survives.
#include "framework/ip/log_redact.hpp"

#include <gtest/gtest.h>

using fw::ip::logsafe::isSecretName;
using fw::ip::logsafe::redactSecrets;

namespace {

struct Case {
  const char* body;
  const char* shown;
};

const Case kCases[] = {
    // JSON keeps its shape; every credential member is hidden, however deep and whatever its value
    {R"({"username":"admin","password":"s3cret"})", R"({"username":"admin","password":"***"})"},
    {R"({"Authorization": "Bearer abc"})", R"({"Authorization": "***"})"},
    {R"({"data":{"sessionId":"x1","value":[1,2]}})", R"({"data":{"sessionId":"***","value":[1,2]}})"},
    {R"([{"token":{"a":1,"b":[true,null]}},{"n":-1.5e3}])", R"([{"token":"***"},{"n":-1.5e3}])"},
    {R"({"auth":{"user":"u","pwd":"p"},"port":1})", R"({"auth":"***","port":1})"},
    {R"({"apiKey":12345,"API_KEY":"k","secret":false})",
     R"({"apiKey":"***","API_KEY":"***","secret":"***"})"},
    // names that only hold the letters of one are shown
    {R"({"passive":true,"authority":"x","compass":[1]})", R"({"passive":true,"authority":"x","compass":[1]})"},
    // a name holding a credential's part or word is a credential's
    {R"({"userPassword":"a","new_password":"b","secretThing":1})",
     R"({"userPassword":"***","new_password":"***","secretThing":"***"})"},
    // names are read through their escapes; one that cannot be read is not trusted
    {R"({"pass\u0077ord":"x"})", R"({"pass\u0077ord":"***"})"},
    {R"({"PASS\u0057\u004Frd":"x"})", R"({"PASS\u0057\u004Frd":"***"})"},
    {R"({"pass\u0069ve":1,"a\"b":2,"\u00e9":3})", R"({"pass\u0069ve":1,"a\"b":2,"\u00e9":3})"},
    {R"({"pass\u00zz":1})", R"({"pass\u00zz":"***"})"},
    {R"({"code":401,"message":"wrong \"login\""})", R"({"code":401,"message":"wrong \"login\""})"},
    {"{ }", "{ }"},
    {"[]", "[]"},
    // not JSON: shown unless one of its words is a credential's name
    {"plain answer", "plain answer"},
    {"", ""},
    {"mode=passive, compass", "mode=passive, compass"},  // no credential name as a word of its own
    {"auth failed", "<11 characters not shown>"},
    {"user=admin&password=s3cret", "<26 characters not shown>"},
    {"username=admin&new_password=p1", "<30 characters not shown>"},
    {R"({"password":"s3cret")", "<20 characters not shown>"},  // cut off
    {R"({"password":s3cret})", "<19 characters not shown>"},
    {R"("token abc")", "<11 characters not shown>"},  // a lone JSON string is plain text
    {R"({"value":1}})", "{\"value\":1}}"},
};

TEST(LogRedact, Bodies) {
  for (const auto& c : kCases) EXPECT_EQ(redactSecrets(c.body), c.shown) << c.body;
}

TEST(LogRedact, NestingBeyondTheLimitIsNotWalked) {
  std::string deep(200, '[');
  std::string body = deep + R"("password")" + std::string(200, ']');
  EXPECT_EQ(redactSecrets(body), "<" + std::to_string(body.size()) + " characters not shown>");
}

TEST(LogRedact, SecretNames) {
  for (const char* name : {"password", "Passwd", "PWD", "clientSecret", "access_token", "Authorization",
                           "session_id", "sessionId", "JSESSIONID", "auth", "Set-Cookie", "apikey",
                           "credentials", "userPassword", "new_password", "wifi-passphrase", "authToken",
                           "APIToken", "clientSecretKey", "passwords", "userpassword", "adminPass",
                           "userSessionId", "sessionKey", "authKey", "basicAuth", "privateKey", "myApiKey",
                           "x_api_key", "cookies", "tokens"})
    EXPECT_TRUE(isSecretName(name)) << name;
  for (const char* name : {"username", "user", "port", "value", "code", "productName", "passive", "authority",
                           "compass", "bypass", "sessionTimeout", "keyboard", ""})
    EXPECT_FALSE(isSecretName(name)) << name;
}

}  // namespace
