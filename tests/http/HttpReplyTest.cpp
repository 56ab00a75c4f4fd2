#include <gtest/gtest.h>

#include <string>

#include "fennet/EHttpClient.h"

using fennet::EHttpReplyInfo;
using namespace std::string_literals;

namespace {

EHttpReplyInfo classify(const std::string& bytes) {
    return fennet::classifyHttpReply(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

struct ReplyCase {
    const char* name;
    std::string bytes;
    EHttpReplyInfo::Kind kind;
    std::string bodyOrLocation; // success: the body; redirect: the location
};

TEST(HttpReply, StatusSearchOrder) {
    using K = EHttpReplyInfo::Kind;
    const ReplyCase cases[] = {
        {"1.0 success", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody", K::Success, "body"},
        {"1.1 success", "HTTP/1.1 200 OK\r\n\r\n[playlist]\r\n\r\nFile1=x", K::Success, "[playlist]\r\n\r\nFile1=x"},
        {"empty body", "HTTP/1.1 200 OK\r\n\r\n", K::Success, ""},
        {"301", "HTTP/1.1 301 Moved\r\nLocation: http://a/b\r\n\r\n", K::Redirect, "http://a/b"},
        {"302", "HTTP/1.1 302 Found\r\nServer: x\r\nLocation: http://a:1/c?d\r\n\r\n", K::Redirect, "http://a:1/c?d"},
        {"307", "HTTP/1.1 307 Temporary\r\nLocation: /rel\nX: y\r\n\r\n", K::Redirect, "/rel"},
        {"location at the end", "HTTP/1.1 302 Found\r\nLocation: http://a/", K::Redirect, "http://a/"},
        {"first Location wins", "HTTP/1.1 302 Found\r\nLocation: http://a/\r\nLocation: http://b/\r\n\r\n", K::Redirect, "http://a/"},
        // Success is searched first and anywhere in the text.
        {"success beats redirect", "HTTP/1.1 302 Found\r\nLocation: http://a/\r\nX: HTTP/1.0 200 OK\r\n\r\nz", K::Success, "z"},
        {"1.0 redirect", "HTTP/1.0 302 Found\r\nLocation: http://a/\r\n\r\n", K::Failure, ""},
        {"303", "HTTP/1.1 303 See Other\r\nLocation: http://a/\r\n\r\n", K::Failure, ""},
        {"404", "HTTP/1.1 404 Not Found\r\n\r\nnope", K::Failure, ""},
        {"ICY status", "ICY 200 OK\r\n\r\naudio", K::Failure, ""},
        {"reason in other case", "HTTP/1.1 200 Ok\r\n\r\nbody", K::Failure, ""},
        {"lower-case location", "HTTP/1.1 302 Found\r\nlocation: http://a/\r\n\r\n", K::Failure, ""},
        {"redirect without location", "HTTP/1.1 302 Found\r\n\r\n", K::Failure, ""},
        {"head never ends", "HTTP/1.1 200 OK\r\nServer: x\r\n", K::Failure, ""},
        {"zero byte before the status", "\0HTTP/1.1 200 OK\r\n\r\nx"s, K::Failure, ""},
        {"zero byte hides the location", "HTTP/1.1 302 Found\r\n\0Location: http://a/\r\n\r\n"s, K::Failure, ""},
        {"empty", "", K::Failure, ""},
        {"garbage", "\x16\x03\x01\x02\x00 not http", K::Failure, ""},
        // A declared length longer than what arrived is a cut transfer.
        {"short of Content-Length", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd", K::Failure, ""},
        {"lower-case content-length", "HTTP/1.0 200 OK\r\ncontent-length:  10\r\n\r\nabcd", K::Failure, ""},
        {"exact Content-Length", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nabcd", K::Success, "abcd"},
        {"more than Content-Length", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nabcd", K::Success, "abcd"},
        {"unreadable Content-Length", "HTTP/1.0 200 OK\r\nContent-Length: many\r\n\r\nabcd", K::Success, "abcd"},
        {"Content-Length only in body", "HTTP/1.0 200 OK\r\n\r\nContent-Length: 99\r\n", K::Success, "Content-Length: 99\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EHttpReplyInfo info = classify(c.bytes);
        ASSERT_EQ(info.kind, c.kind);
        if (c.kind == K::Success) {
            EXPECT_EQ(c.bytes.substr(info.bodyOffset), c.bodyOrLocation);
        } else if (c.kind == K::Redirect) {
            EXPECT_EQ(info.location, c.bodyOrLocation);
        }
    }
}

TEST(HttpReply, ZeroBytesInTheBodyDoNotStopTheBody) {
    const std::string bytes = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\na\0b\0c"s;
    EHttpReplyInfo info = classify(bytes);
    ASSERT_EQ(info.kind, EHttpReplyInfo::Success);
    EXPECT_EQ(bytes.substr(info.bodyOffset), "a\0b\0c"s);
}

} // namespace

namespace {

TEST(HttpReply, TakeLeavesTheBodyOrNamesTheNextUrl) {
    fennet::EHttpUrl requested;
    ASSERT_TRUE(fennet::parseHttpUrl(u"http://radio.example:8000/a/list.pls", requested));
    struct Case {
        std::string bytes;
        EHttpReplyInfo::Kind kind;
        std::string after; // success: the buffer; redirect: the next URL; failure: the buffer
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nX: y\r\n\r\nFile1=z", EHttpReplyInfo::Success, "File1=z"},
        {"HTTP/1.1 302 Found\r\nLocation: /b/other.pls\r\n\r\n", EHttpReplyInfo::Redirect, "http://radio.example:8000/b/other.pls"},
        {"HTTP/1.1 302 Found\r\nLocation: http://mirror.example/x\r\n\r\n", EHttpReplyInfo::Redirect, "http://mirror.example/x"},
        {"HTTP/1.1 302 Found\r\nLocation: //mirror.example/x\r\n\r\n", EHttpReplyInfo::Redirect, "//mirror.example/x"},
        {"HTTP/1.1 302 Found\r\nLocation: other.pls\r\n\r\n", EHttpReplyInfo::Redirect, "other.pls"},
        {"HTTP/1.1 500 Oops\r\n\r\nsorry", EHttpReplyInfo::Failure, "HTTP/1.1 500 Oops\r\n\r\nsorry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        fennet::EBuffer response;
        response.append(c.bytes.data(), c.bytes.size());
        fennet::EString next;
        ASSERT_EQ(fennet::takeHttpReply(requested, response, next), c.kind);
        if (c.kind == EHttpReplyInfo::Redirect) {
            EXPECT_EQ(next.toUtf8(), c.after);
        } else {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.data()), response.size()), c.after);
        }
    }
}

} // namespace
