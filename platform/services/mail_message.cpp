/*
 * Builds the text of one multipart MIME message. ComposeMimeMessage first tests every address,
 * attachment name and media type, throwing MailError before any output exists, then appends
 * headers, HTML part and attachments to a single string. The subject goes through HeaderValue, the
 * contents of the parts through AppendBase64Lines, and both rest on Base64Encode. The only state
 * kept between calls is an atomic counter that keeps boundaries apart.
 */
#include "platform/services/mail_message.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/services/opener.h"

namespace platform {
namespace {

constexpr char kCrLf[] = "\r\n";
constexpr size_t kBase64LineLength = 76;

bool IsPlainHeaderText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// `text` as a header value: as it is when it is printable ASCII, else one RFC 2047 encoded word per
// stretch of at most 39 bytes (cut between UTF-8 sequences), folded onto continuation lines.
std::string HeaderValue(std::string_view text) {
  // Control characters do not count as plain, so a subject with a line break is encoded. An empty
  // subject passes as it is.
  if (IsPlainHeaderText(text)) return std::string(text);
  std::string value;
  size_t at = 0;
  while (at < text.size()) {
    // 39 bytes become 52 base64 characters, 64 with the 12 around them, within the 75 that RFC
    // 2047 allows an encoded word. The loop below moves the end back off UTF-8 continuation bytes
    // (10xxxxxx), because each word must decode on its own. Its bound of at + 1 leaves at least
    // one byte per piece, so malformed text cannot stall the outer loop.
    size_t end = std::min(text.size(), at + 39);
    while (end < text.size() && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    const std::string_view piece = text.substr(at, end - at);
    if (!value.empty()) value += std::string(kCrLf) + " ";
    value += "=?UTF-8?B?" +
             Base64Encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(piece.data()), piece.size())) + "?=";
    at = end;
  }
  return value;
}

// The last line ends in CR LF too, so the boundary that follows starts a line of its own. 60 bytes
// give 80 characters: a line of 76 and one of 4. Empty data writes nothing.
void AppendBase64Lines(std::string& out, std::span<const uint8_t> data) {
  const std::string encoded = Base64Encode(data);
  for (size_t at = 0; at < encoded.size(); at += kBase64LineLength) {
    out += encoded.substr(at, kBase64LineLength);
    out += kCrLf;
  }
}

// "image/png" passes, "/png" and "image/" do not. Spaces, quotes, semicolons and line breaks are
// refused, so the type cannot add a parameter or a header.
bool IsMimeType(std::string_view type) {
  const size_t slash = type.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == type.size()) return false;
  return std::all_of(type.begin(), type.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
           c == '+' || c == '.';
  });
}

std::string DateHeader(std::time_t date) {
  std::tm local{};
  localtime_r(&date, &local);
  char text[64];
  // RFC 5322 names days and months in English whatever the locale.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const long offset_minutes = local.tm_gmtoff / 60;
  // The sign is printed apart because / and % would both give negative numbers west of Greenwich:
  // -12600 seconds is -210 minutes and prints as "-0330".
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday], local.tm_mday,
                kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

}  // namespace

// Bytes of 0x80 and above pass, so UTF-8 names are accepted here; ComposeMimeMessage narrows this
// to ASCII.
bool IsAttachmentFileName(std::string_view file_name) {
  return !file_name.empty() && file_name != "." && file_name != ".." &&
         std::all_of(file_name.begin(), file_name.end(), [](char c) {
           const auto u = static_cast<unsigned char>(c);
           return u >= 0x20 && u != 0x7F && c != '/' && c != '"' && c != '\\';
         });
}

std::string Base64Encode(std::span<const uint8_t> data) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const uint32_t group = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  // One byte left over gives two characters and "==", two give three and "=": "M" becomes "TQ==",
  // "Ma" becomes "TWE=".
  if (i < data.size()) {
    const bool two = i + 1 < data.size();
    const uint32_t group = (uint32_t{data[i]} << 16) | (two ? uint32_t{data[i + 1]} << 8 : 0);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += two ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string ComposeMimeMessage(const MailMessage& message, std::time_t date) {
  for (const std::string& address : message.to) {
    if (!IsMailAddress(address)) throw MailError("\"" + address + "\" is not a mail address");
  }
  for (const MailAttachment& attachment : message.attachments) {
    // The name is written into quoted header parameters without any encoding, so it must be
    // printable ASCII as well.
    if (!IsAttachmentFileName(attachment.file_name) || !IsPlainHeaderText(attachment.file_name)) {
      throw MailError("\"" + attachment.file_name + "\" cannot name an attachment");
    }
    if (!IsMimeType(attachment.mime_type)) throw MailError("\"" + attachment.mime_type + "\" is not a media type");
  }

  // Base64 never holds "=_", so no part can contain a boundary that starts with it.
  static std::atomic<uint32_t> serial{0};
  char boundary[64];
  // The counter separates messages composed by this process within the same second.
  std::snprintf(boundary, sizeof boundary, "=_lumavista_%08lx_%u", static_cast<unsigned long>(date), serial.fetch_add(1));

  std::string out;
  out += "MIME-Version: 1.0" + std::string(kCrLf);
  out += "Date: " + DateHeader(date) + kCrLf;
  if (!message.to.empty()) {
    out += "To: ";
    for (size_t i = 0; i < message.to.size(); ++i) out += (i > 0 ? ", " : "") + message.to[i];
    out += kCrLf;
  }
  out += "Subject: " + HeaderValue(message.subject) + kCrLf;
  out += "X-Unsent: 1" + std::string(kCrLf);
  out += "Content-Type: multipart/mixed; boundary=\"" + std::string(boundary) + "\"" + kCrLf;
  // The empty line ends the headers; MIME readers skip the sentence after it, up to the first
  // boundary.
  out += kCrLf;
  out += "This is a message in MIME format." + std::string(kCrLf);

  const std::string html = "<html><body>" + message.html_body + "</body></html>";
  out += "--" + std::string(boundary) + kCrLf;
  out += "Content-Type: text/html; charset=utf-8" + std::string(kCrLf);
  out += "Content-Transfer-Encoding: base64" + std::string(kCrLf);
  out += kCrLf;
  AppendBase64Lines(out, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(html.data()), html.size()));

  for (const MailAttachment& attachment : message.attachments) {
    out += "--" + std::string(boundary) + kCrLf;
    out += "Content-Type: " + attachment.mime_type + "; name=\"" + attachment.file_name + "\"" + kCrLf;
    out += "Content-Disposition: attachment; filename=\"" + attachment.file_name + "\"" + kCrLf;
    out += "Content-Transfer-Encoding: base64" + std::string(kCrLf);
    out += kCrLf;
    AppendBase64Lines(out, attachment.data);
  }
  // The trailing "--" marks the end of the last part, and is needed without attachments too.
  out += "--" + std::string(boundary) + "--" + kCrLf;
  return out;
}

}  // namespace platform
