#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vellumora::http {

// A request as the routes see it: no transport types, so the routes stay light to build and
// easy to drive from tests.
struct HttpRequest
{
    std::string method;
    std::string target; // path and query as sent
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string clientAddress; // the connection's remote IP address

    std::string header(const std::string &lowerCaseName) const
    {
        const auto found = headers.find(lowerCaseName);
        return found == headers.end() ? std::string() : found->second;
    }
};

struct HttpResponse
{
    int status = 200;
    std::string contentType = "application/json"; // empty: no content-type header
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The client certificate a connection presented, as the TLS layer judged it.
struct PeerCertificate
{
    bool presented = false;
    bool verified = false; // chains to our authority and is within its validity
    std::string serialHex;
    std::string problem; // why it did not verify
};

} // namespace vellumora::http
