// Mail messages as files: a complete MIME message (RFC 5322 headers, an HTML body, attachments) that a
// mail program opens as a draft ready to send.
//
// The message is multipart/mixed: first the HTML body (text/html, UTF-8), then each attachment with its
// type and file name; bodies and attachments are base64 in lines of 76 characters, and every line ends
// in CR LF. A subject that is not plain printable ASCII is written as an RFC 2047 encoded word, so no
// character of it can start another header. "X-Unsent: 1" marks the message as a draft for the mail
// programs that honour it.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class MailError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MailAttachment {
  std::string file_name;  // a plain file name: no "/", no control character, no quote or backslash
  std::string mime_type;  // "type/subtype"
  std::vector<uint8_t> data;
};

struct MailMessage {
  std::vector<std::string> to;  // mail addresses; may be empty
  std::string subject;
  std::string html_body;        // the body's HTML (may be empty)
  std::vector<MailAttachment> attachments;
};

// The message as MIME text dated `date` (seconds since 1970). Throws MailError for an address that is
// not one (IsMailAddress), or an attachment whose file name or type could change the headers.
std::string ComposeMimeMessage(const MailMessage& message, std::time_t date);

// Whether `file_name` may name an attachment (see MailAttachment).
bool IsAttachmentFileName(std::string_view file_name);

// Base64 (RFC 4648, with padding), without line breaks.
std::string Base64Encode(std::span<const uint8_t> data);

}  // namespace platform
