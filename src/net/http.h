// HTTP for the transfer commands: fetching a URL into a file and posting
// form fields. URLs and field texts are CP932; what goes on the wire is
// built here.
#pragma once
#include <string>
#include <string_view>

#include "net/transfer.h"

namespace miro::net::http {

// A program's URL made fit for the wire: CP932 turned into UTF-8, and
// spaces, control bytes and every non-ASCII byte percent-encoded. What is
// already percent-encoded ("%20") stays as written.
std::string WireUrl(std::string_view url);

// The body of a form post: each line one field, "name=value" with name and
// value percent-encoded as CP932 bytes (letters, digits and "-._*" kept,
// a space as "+"), fields joined by "&". A line without "=" is encoded
// whole.
std::string FormBody(std::string_view lines);

// Downloads url into the file at native path `target`, replacing it only
// when the whole body arrived with a status below 400 (redirects are
// followed). A failure leaves no file behind and an existing file as it was.
TransferResult Download(TransferCommand& command, const std::string& url, const std::string& target);

// Posts the form body to url; the response body (at most the whole-file
// limit) goes to `response`. A status of 400 and above fails.
TransferResult Post(TransferCommand& command, const std::string& url, const std::string& body,
                    std::string& response);

}  // namespace miro::net::http
