#include "screen/terminal/key_decoder.h"

#include <utility>

#include "screen/cp437.h"

namespace talvex::screen::terminal {
namespace {

constexpr char kEscByte = 27;

struct FixedForm {
  const char* bytes;
  Key key;
};

// What the common terminals send, in either cursor-key mode: xterm (ESC [ A and ESC O A,
// ESC [ H / ESC O H for Home, F1-F4 as ESC O P-S), the VT220 forms of tmux, screen and the
// Linux console (ESC [ 1 ~ Home, ESC [ 4 ~ End), rxvt (ESC [ 7 ~ / 8 ~, F1-F4 as ESC [ 11 ~ -
// 14 ~) and the Linux console's F1-F5 (ESC [ [ A - E) and Shift+Tab (ESC TAB).
constexpr FixedForm kFixedForms[] = {
    {"\033[A", kUp},       {"\033OA", kUp},        {"\033[B", kDown},      {"\033OB", kDown},
    {"\033[C", kRight},    {"\033OC", kRight},     {"\033[D", kLeft},      {"\033OD", kLeft},
    {"\033[H", kHome},     {"\033OH", kHome},      {"\033[1~", kHome},     {"\033[7~", kHome},
    {"\033[F", kEnd},      {"\033OF", kEnd},       {"\033[4~", kEnd},      {"\033[8~", kEnd},
    {"\033[2~", kInsert},  {"\033[3~", kDelete},   {"\033[5~", kPgUp},     {"\033[6~", kPgDn},
    {"\033OP", kF1},       {"\033OQ", kF2},        {"\033OR", kF3},        {"\033OS", kF4},
    {"\033[11~", kF1},     {"\033[12~", kF2},      {"\033[13~", kF3},      {"\033[14~", kF4},
    {"\033[[A", kF1},      {"\033[[B", kF2},       {"\033[[C", kF3},       {"\033[[D", kF4},
    {"\033[[E", kF5},      {"\033[15~", kF5},      {"\033[17~", kF6},      {"\033[18~", kF7},
    {"\033[19~", kF8},     {"\033[20~", kF9},      {"\033[21~", kF10},     {"\033[23~", kF11},
    {"\033[24~", kF12},    {"\033[Z", kShiftTab},  {"\033\t", kShiftTab},  {"\033OM", kEnter},
};

// Terminfo key capabilities; later ones win where two give the same string.
constexpr std::pair<const char*, Key> kTerminfoKeys[] = {
    {"ka1", kHome},    {"kc1", kEnd},     {"ka3", kPgUp},   {"kc3", kPgDn},    {"kfnd", kHome},
    {"kslt", kEnd},    {"kent", kEnter},  {"kcuu1", kUp},   {"kcud1", kDown},  {"kcub1", kLeft},
    {"kcuf1", kRight}, {"khome", kHome},  {"kend", kEnd},   {"kich1", kInsert}, {"kdch1", kDelete},
    {"kpp", kPgUp},    {"knp", kPgDn},    {"kcbt", kShiftTab}, {"kf1", kF1},    {"kf2", kF2},
    {"kf3", kF3},      {"kf4", kF4},      {"kf5", kF5},     {"kf6", kF6},      {"kf7", kF7},
    {"kf8", kF8},      {"kf9", kF9},      {"kf10", kF10},   {"kf11", kF11},    {"kf12", kF12},
};

bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Bytes of the UTF-8 character that starts with `lead`; 0 for a byte no character starts with.
std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The key of a single byte below 128 that is not ESC.
Key asciiKey(unsigned char c) {
  if (c == '\r' || c == '\n') return kEnter;
  if (c == '\t') return kTab;
  if (c == 8 || c == 127) return kBackspace;
  if (c >= 1 && c <= 26) return ctrlKey(static_cast<char>('a' + c - 1));
  if (c >= 32 && c < 127) return c;
  return kNoKey;
}

}  // namespace

KeyDecoder::KeyDecoder() {
  for (const auto& form : kFixedForms) addSequence(form.bytes, form.key);
}

void KeyDecoder::addSequence(std::string_view bytes, Key key) {
  if (bytes.size() < 2 || bytes[0] != kEscByte) return;
  sequences_[std::string(bytes)] = key;
}

void KeyDecoder::addTerminfoKeys(const std::function<std::string(const char*)>& lookup) {
  for (const auto& [capability, key] : kTerminfoKeys) addSequence(lookup(capability), key);
}

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  buffer_.append(bytes);
  lastInputMs_ = nowMs;
}

std::size_t KeyDecoder::sequenceLength(std::size_t from) const {
  // `from` indexes an ESC. Returns the length from there, 0 when more bytes are needed.
  const std::size_t size = buffer_.size();
  if (from + 1 >= size) return 0;
  const unsigned char second = static_cast<unsigned char>(buffer_[from + 1]);
  if (second == kEscByte) {
    // ESC ESC [ ... or ESC ESC O ...: a key with Meta (rxvt); otherwise the first ESC is alone.
    if (from + 2 >= size) return 0;
    const char third = buffer_[from + 2];
    if (third != '[' && third != 'O') return 1;
    const std::size_t inner = sequenceLength(from + 1);
    return inner == 0 ? 0 : inner + 1;
  }
  if (second != '[' && second != 'O') return 2;
  std::size_t i = from + 2;
  if (second == '[' && i < size && buffer_[i] == '[') {
    // The Linux console's F1-F5: ESC [ [ and one letter.
    return i + 1 < size ? 4 : 0;
  }
  // CSI: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, a final byte 0x40-0x7E.
  // SS3 takes parameters (old xterm's modified F1-F4) and a final byte. rxvt ends some keys
  // with "$", so that ends a sequence too.
  for (; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(buffer_[i]);
    if (c == '$' || (c >= 0x40 && c <= 0x7E)) return i - from + 1;
    if (c >= 0x30 && c <= 0x3F) continue;
    if (second == '[' && c >= 0x20 && c <= 0x2F) continue;
    return i - from;  // a byte no sequence holds: what came before it is dropped
  }
  return 0;
}

Key KeyDecoder::decodeFront(std::size_t& length) const {
  const unsigned char first = static_cast<unsigned char>(buffer_[0]);
  if (first == kEscByte) {
    length = sequenceLength(0);
    if (length == 0) return kNoKey;
    if (length == 1) return kEsc;
    const auto found = sequences_.find(std::string_view(buffer_).substr(0, length));
    if (found != sequences_.end()) return found->second;
    if (length == 2) {
      const unsigned char second = static_cast<unsigned char>(buffer_[1]);
      if (isAlnum(second)) return altKey(static_cast<char>(second));
    }
    return kNoKey;  // a sequence of no key of the program
  }
  if (first < 0x80) {
    length = 1;
    return asciiKey(first);
  }
  const std::size_t need = utf8Length(first);
  if (need == 0) {
    length = 1;
    return kNoKey;
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= buffer_.size()) {
      length = 0;
      return kNoKey;
    }
    if ((static_cast<unsigned char>(buffer_[i]) & 0xC0) != 0x80) {
      length = i;  // a broken character: its bytes so far are dropped
      return kNoKey;
    }
  }
  char32_t cp = 0;
  length = decodeUtf8(std::string_view(buffer_).substr(0, need), cp);
  std::uint8_t byte = 0;
  if (unicodeToCp437(cp, byte) && byte >= 128) return byte;
  return kNoKey;
}

Key KeyDecoder::decodeAfterWait(std::size_t& length) const {
  // The front is an unfinished sequence or character.
  if (buffer_[0] == kEscByte) {
    if (buffer_.size() == 1 || (buffer_.size() == 2 && buffer_[1] == kEscByte)) {
      length = 1;
      return kEsc;
    }
    if (buffer_.size() == 2 && isAlnum(static_cast<unsigned char>(buffer_[1]))) {
      length = 2;  // ESC O: Alt+O, as no sequence followed
      return altKey(buffer_[1]);
    }
  }
  length = buffer_.size();
  return kNoKey;
}

Key KeyDecoder::next(std::int64_t nowMs) {
  while (!buffer_.empty()) {
    std::size_t length = 0;
    Key key = decodeFront(length);
    if (length == 0) {
      if (nowMs - lastInputMs_ < kEscapeWaitMs) return kNoKey;
      key = decodeAfterWait(length);
    }
    buffer_.erase(0, length);
    if (key != kNoKey) return key;
  }
  return kNoKey;
}

std::vector<Key> KeyDecoder::takeAll() {
  std::vector<Key> keys;
  const std::int64_t past = lastInputMs_ + kEscapeWaitMs;
  for (Key key = next(past); key != kNoKey || !buffer_.empty(); key = next(past)) {
    if (key != kNoKey) keys.push_back(key);
  }
  return keys;
}

int KeyDecoder::waitMs(std::int64_t nowMs) const {
  if (buffer_.empty()) return -1;
  const std::int64_t left = lastInputMs_ + kEscapeWaitMs - nowMs;
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace talvex::screen::terminal
