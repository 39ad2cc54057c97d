#include "reading/source/source_layout.h"

#include <string_view>

namespace quorvel::reading {
namespace {

bool Is(const Token& token, char c) {
  return token.kind == TokenKind::kPunct && token.text.size() == 1 && token.text[0] == c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  }
  return true;
}

bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  for (const std::string_view w : words) {
    if (word == w) return true;
  }
  return false;
}

// ShowsItsBase() tells that a number says it is hex: 0x55, $55, 55h.
bool ShowsItsBase(std::string_view number) {
  return number[0] == '$' || number.back() == 'h' || number.back() == 'H' ||
         (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X'));
}

char CloserOf(char opener) { return opener == '{' ? '}' : opener == '[' ? ']' : opener == '(' ? ')' : '>'; }

std::string Found(const Token& token) {
  switch (token.kind) {
    case TokenKind::kWord:
    case TokenKind::kNumber:
      return ", found \"" + std::string(token.text) + "\"";
    case TokenKind::kPunct:
      if (token.text.size() == 1) {
        // Appended, not joined with +: GCC 12 for i686 sees a false overlap in
        // the joining of one-character strings (-Wrestrict).
        std::string out = ", found \"";
        out += token.text;
        out += '"';
        return out;
      }
      return ", found a character outside ASCII";
    case TokenKind::kStringOpen:
      return ", found a string";
    case TokenKind::kStringByte:
    case TokenKind::kStringClose:
      return "";
    case TokenKind::kLineEnd:
      return ", found the end of the line";
    case TokenKind::kEnd:
      return ", found the end of the input";
  }
  return "";
}

std::string Shown(char c) { return std::string("\"") + c + "\""; }

}  // namespace

bool SourceLayout::Refuse(const Place& at, std::string what) {
  lexer_.Refuse(at, std::move(what));
  return false;
}

bool SourceLayout::Expected(const Token& token, std::string_view what) {
  return Refuse(token.at, "expected " + std::string(what) + Found(token));
}

bool SourceLayout::Take(const Token& token) {
  switch (stage_) {
    case Stage::kHeader:
      return Header(token);
    case Stage::kAfterAssign:
      return AfterAssign(token);
    case Stage::kList:
      return List(token);
    case Stage::kWrapperEnd:
      return WrapperEnd(token);
    case Stage::kStrings:
      return Strings(token);
    case Stage::kStringsJoin:
      return StringsJoin(token);
    case Stage::kCloseCalls:
      return CloseCalls(token);
    case Stage::kGetBytes:
      return GetBytes(token);
    case Stage::kTrailer:
      return Trailer(token);
    case Stage::kTrailerLength:
      return TrailerLength(token);
    case Stage::kAsmValues:
      return AsmValues(token);
    case Stage::kAsmLine:
      return AsmLine(token);
    case Stage::kEnd:
      return true;
  }
  return true;
}

// The words that show the language decide how its comments, escapes and
// leading zeros are read; the first that shows one wins, except that Pascal's
// "of" also overrides a word that C shares with it.
void SourceLayout::NoteWord(std::string_view word) {
  if (IsOneOf(word, {"byte", "sbyte", "int8_t", "int8", "i8", "signed", "char", "Int8Array", "Uint8Array"})) {
    signed_type_ = true;
  }
  if (word == "of") {
    lexer_.SetLanguage(Language::kPascal);
    return;
  }
  if (lexer_.language() != Language::kUnknown) return;
  if (word == "final") {
    lexer_.SetLanguage(Language::kJava);
  } else if (IsOneOf(word, {"char", "uint8_t", "int8_t", "unsigned", "signed", "constexpr", "std", "byte", "sbyte",
                            "readonly", "Uint8Array", "Int8Array"})) {
    lexer_.SetLanguage(Language::kC);
  } else if (IsOneOf(word, {"u8", "i8"})) {
    lexer_.SetLanguage(Language::kRust);
  } else if (IsOneOf(word, {"bytes", "bytearray"})) {
    lexer_.SetLanguage(Language::kPython);
  } else if (word == "local") {
    lexer_.SetLanguage(Language::kLua);
  }
}

bool SourceLayout::Header(const Token& token) {
  if (depth_ > 0) return Declarator(token);
  switch (token.kind) {
    case TokenKind::kLineEnd:
      if (line_shape_ == 2 && statement_tokens_ == 2) label_alone_ = true;
      line_shape_ = 0;
      return true;
    case TokenKind::kEnd:
      // nasm's label with no db line after it: the empty array of asm.
      if ((label_alone_ || line_shape_ == 2) && statement_tokens_ == 2) {
        lexer_.SetLanguage(Language::kAsm);
        decided_ = true;
        stage_ = Stage::kEnd;
        return true;
      }
      break;
    case TokenKind::kWord:
      if (EqualsIgnoringCase(token.text, "db") && line_shape_ <= 2) {
        lexer_.SetLanguage(Language::kAsm);
        lexer_.SetAmongValues(true);
        stage_ = Stage::kAsmValues;
        expect_value_ = true;
        return true;
      }
      if (line_shape_ <= 2 && (EqualsIgnoringCase(token.text, "dw") || EqualsIgnoringCase(token.text, "dd") ||
                               EqualsIgnoringCase(token.text, "dq"))) {
        return Refuse(token.at, "expected db: the bytes of " + std::string(token.text) +
                                    " words depend on the processor; only db lines are read");
      }
      NoteWord(token.text);
      line_shape_ = line_shape_ == 0 ? 1 : 3;
      ++statement_tokens_;
      last_ = Last::kWord;
      return true;
    case TokenKind::kStringOpen:
      if (statement_tokens_ == 0) return StartStrings(token);
      break;
    case TokenKind::kNumber:
      if (statement_tokens_ == 0 && last_ == Last::kNothing) {
        // The values alone, as xxd -i writes them from standard input.
        OpenList(0);
        bare_ = true;
        return Take(token);
      }
      if (statement_tokens_ > 0 && token.text.starts_with('$')) {
        // A name of Java's or JavaScript's that begins with "$", lexed as Pascal's $55 is.
        line_shape_ = line_shape_ == 0 ? 1 : 3;
        ++statement_tokens_;
        last_ = Last::kWord;
        return true;
      }
      break;
    case TokenKind::kPunct:
      if (token.text.size() != 1) break;
      line_shape_ = Is(token, ':') && line_shape_ == 1 ? 2 : 3;
      switch (token.text[0]) {
        case '=':
          stage_ = Stage::kAfterAssign;
          last_ = Last::kOther;
          return true;
        case '{':
          // C++ declares by braces too: data{...}, data[3]{...}, std::array<...> data{...}.
          if (statement_tokens_ == 0 || last_ == Last::kWord || last_ == Last::kCloser) return OpenList('{');
          break;
        case '[':
          if (statement_tokens_ == 0) return OpenList('[');
          [[fallthrough]];
        case '(':
          if (Is(token, '(') && statement_tokens_ == 1 && last_ == Last::kWord) {
            OpenCall();
            return true;
          }
          [[fallthrough]];
        case '<':
          ++statement_tokens_;
          return Push(CloserOf(token.text[0]), token.at);
        case ':':
        case '*':
        case '&':
        case '.':
          ++statement_tokens_;
          last_ = Last::kOther;
          return true;
        case ';':
          statement_tokens_ = 0;
          last_ = Last::kNothing;
          return true;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return Expected(token, "a declaration, an array or a string");
}

bool SourceLayout::Declarator(const Token& token) {
  switch (token.kind) {
    case TokenKind::kWord:
      NoteWord(token.text);
      return true;
    case TokenKind::kNumber:
    case TokenKind::kLineEnd:
      return true;
    case TokenKind::kPunct:
      if (token.text.size() != 1) break;
      if (token.text[0] == closers_[depth_ - 1]) {
        --depth_;
        last_ = Last::kCloser;
        return true;
      }
      switch (token.text[0]) {
        case '[':
        case '(':
        case '<':
          return Push(CloserOf(token.text[0]), token.at);
        case ',':
        case ';':
        case '.':
        case ':':
        case '*':
        case '&':
        case '+':
        case '-':
          return true;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return Expected(token, Shown(closers_[depth_ - 1]));
}

bool SourceLayout::Push(char closer, const Place& at) {
  if (depth_ == closers_.size()) return Refuse(at, "expected fewer brackets: they nest too deep in the declaration");
  closers_[depth_++] = closer;
  return true;
}

bool SourceLayout::OpenList(char opener) {
  lexer_.SetAmongValues(true);
  stage_ = Stage::kList;
  opener_ = opener;
  closer_ = opener == 0 ? '\0' : CloserOf(opener);
  first_ = true;
  expect_value_ = true;
  call_args_ = false;
  return true;
}

void SourceLayout::OpenCall() {
  ++calls_;
  call_args_ = true;
  new_ = false;
  last_ = Last::kOther;
  stage_ = Stage::kAfterAssign;
}

bool SourceLayout::AfterAssign(const Token& token) {
  if (depth_ > 0) return Declarator(token);
  const int join_seen = join_seen_;
  join_seen_ = 0;
  if (token.kind == TokenKind::kWord && token.text == "String") join_seen_ = 1;
  if (join_seen == 1 && Is(token, '.')) join_seen_ = 2;
  if (join_seen == 2 && token.kind == TokenKind::kWord && token.text == "join") join_seen_ = 3;
  if (join_seen == 3 && Is(token, '(') && calls_ == 0) join_args_ = 1;
  if (paren_pending_) {
    if (token.kind == TokenKind::kLineEnd) return true;
    paren_pending_ = false;
    if (token.kind == TokenKind::kStringOpen && token.text == "b") {
      ++calls_;
      return StartStrings(token);
    }
    OpenList('(');
    return Take(token);
  }
  if (bracket_pending_) {
    bracket_pending_ = false;
    if (Is(token, ']')) {
      empty_brackets_ = true;
      return true;
    }
    OpenList('[');
    return Take(token);
  }
  if (empty_brackets_) {
    empty_brackets_ = false;
    if (token.kind == TokenKind::kWord) {
      // Go's []byte: the brackets were the type's.
      lexer_.SetAmongValues(false);
      NoteWord(token.text);
      last_ = Last::kWord;
      return true;
    }
    decided_ = true;
    stage_ = Stage::kCloseCalls;
    return Take(token);
  }
  switch (token.kind) {
    case TokenKind::kLineEnd:
      return true;
    case TokenKind::kWord:
      NoteWord(token.text);
      if (token.text == "new") new_ = true;
      last_ = Last::kWord;
      // A call given a name, Uint8Array(buffer), shows no bytes: its ")" is no empty array.
      call_args_ = false;
      return true;
    case TokenKind::kStringOpen:
      return StartStrings(token);
    case TokenKind::kPunct:
      if (token.text.size() != 1) break;
      switch (token.text[0]) {
        case '{':
          return OpenList('{');
        case '[':
          if (new_) return Push(']', token.at);
          // The values may begin with the next token, which must then be lexed as a value.
          lexer_.SetAmongValues(true);
          bracket_pending_ = true;
          return true;
        case '(':
          if (last_ == Last::kWord) {
            OpenCall();
            return true;
          }
          // Pascal's values, or Python's strings in parentheses: the next token says.
          paren_pending_ = true;
          lexer_.SetAmongValues(true);
          return true;
        case ')':
          if (call_args_) {
            decided_ = true;
            stage_ = Stage::kCloseCalls;
            return Take(token);
          }
          break;
        case '<':
          return Push('>', token.at);
        case '!':
          // Rust's vec![...]
          if (last_ != Last::kWord) break;
          last_ = Last::kOther;
          return true;
        case '&':
        case '.':
        case ':':
          last_ = Last::kOther;
          return true;
        default:
          break;
      }
      break;
    case TokenKind::kNumber:
      if (call_args_) {
        return Refuse(token.at, "expected an array or a string" + Found(token) +
                                    ": a number given to a call is a length, not the bytes");
      }
      break;
    default:
      break;
  }
  return Expected(token, "an array or a string");
}

bool SourceLayout::List(const Token& token) {
  if (in_character_) {
    if (token.kind == TokenKind::kStringByte) {
      ++character_bytes_;
      character_ = token.byte;
      return true;
    }
    in_character_ = false;
    if (character_bytes_ != 1) return Refuse(character_at_, "expected one character between the quotes");
    expect_value_ = false;
    return PutValue(character_, character_at_);
  }
  if (token.kind == TokenKind::kLineEnd) return true;
  if (first_) {
    first_ = false;
    if (Is(token, '{') && opener_ == '{' && !wrapper_) {
      // std::array's {{...}}: the outer braces are the class's.
      wrapper_ = true;
      first_ = true;
      return true;
    }
  }
  if (cast_ == 1 || cast_ == 2) {
    if (token.kind == TokenKind::kWord) {
      cast_ = 2;
      if (IsOneOf(token.text, {"byte", "sbyte", "int8_t", "char", "signed"})) cast_signed_ = true;
      return true;
    }
    if (cast_ == 2 && Is(token, ')')) {
      cast_ = 3;
      return true;
    }
    return Expected(token, cast_ == 1 ? "a type in the cast" : "\")\" closing the cast");
  }
  if (expect_value_) {
    if (token.kind == TokenKind::kNumber) return Value(token);
    if (Is(token, '-') && !negative_) {
      negative_ = true;
      negative_at_ = token.at;
      return true;
    }
    if (Is(token, '(') && cast_ == 0 && !negative_) {
      cast_ = 1;
      return true;
    }
    if (token.kind == TokenKind::kStringOpen && token.quote == '\'' && !negative_ &&
        lexer_.language() != Language::kPython && lexer_.language() != Language::kLua) {
      in_character_ = true;
      character_bytes_ = 0;
      character_at_ = token.at;
      return true;
    }
    if (bare_ && token.kind == TokenKind::kEnd && !negative_ && cast_ == 0) {
      stage_ = Stage::kEnd;
      return true;
    }
    if (!bare_ && Is(token, closer_) && !negative_ && cast_ == 0) {
      stage_ = wrapper_ ? Stage::kWrapperEnd : Stage::kCloseCalls;
      lexer_.SetAmongValues(false);
      decided_ = true;
      return true;
    }
    if (negative_ || cast_ != 0) return Expected(token, "a number");
    return Expected(token, bare_ ? std::string("a value") : "a value or " + Shown(closer_));
  }
  if (Is(token, ',')) {
    expect_value_ = true;
    decided_ = true;
    return true;
  }
  if (!bare_ && Is(token, closer_)) {
    stage_ = wrapper_ ? Stage::kWrapperEnd : Stage::kCloseCalls;
    lexer_.SetAmongValues(false);
    return true;
  }
  if (bare_ && token.kind == TokenKind::kEnd) {
    stage_ = Stage::kEnd;
    return true;
  }
  if (bare_) return Expected(token, "\",\" or the end of the input");
  if (token.kind == TokenKind::kEnd) return Expected(token, "\",\" or " + Shown(closer_) + ": the array is not closed");
  return Expected(token, "\",\" or " + Shown(closer_));
}

bool SourceLayout::Value(const Token& number) {
  const Place at = negative_ ? negative_at_ : number.at;
  const bool negative = negative_;
  const auto shown = [&] { return std::string(negative ? "-" : "").append(number.text); };
  if (number.length > kMaxTokenText) {
    return Refuse(number.at,
                  "expected a value from 0 to 255: a number of " + std::to_string(number.length) + " characters");
  }
  const SourceNumber n = ReadSourceNumber(number.text, lexer_.language());
  if (!n.problem.empty()) return Refuse(number.at, "expected a value from 0 to 255: " + n.problem);
  if (bare_ && !ShowsItsBase(number.text)) {
    return Refuse(number.at, "expected a value written in hex, as 0x55: without brackets, \"" +
                                 std::string(number.text) + "\" could be a decimal or a hex pair");
  }
  const bool i8 = n.suffix == NumberSuffix::kI8;
  negative_ = false;
  const bool signed_ok = i8 || signed_type_ || cast_signed_ || lexer_.language() == Language::kAsm;
  cast_ = 0;
  cast_signed_ = false;
  expect_value_ = false;
  if (negative) {
    if (!signed_ok) {
      return Refuse(at, "expected a value from 0 to 255: " + shown() +
                            " is negative, and the declaration names no signed byte type that would hold it");
    }
    if (n.value > 128) return Refuse(at, shown() + " is out of range -128..255");
    return PutValue((256 - n.value) & 0xFF, at);
  }
  if (i8 && n.value > 127) return Refuse(at, shown() + " is out of range -128..127");
  if (n.value > 255) return Refuse(at, shown() + " is out of range 0..255");
  return PutValue(n.value, at);
}

bool SourceLayout::PutValue(std::uint64_t value, const Place&) {
  out_.Put(static_cast<std::uint8_t>(value));
  // Without brackets, one number could begin a dump too: a comma decides.
  if (!bare_) decided_ = true;
  return true;
}

bool SourceLayout::WrapperEnd(const Token& token) {
  if (token.kind == TokenKind::kLineEnd) return true;
  if (Is(token, ',') && !wrapper_comma_) {
    wrapper_comma_ = true;
    return true;
  }
  if (Is(token, '}')) {
    stage_ = Stage::kCloseCalls;
    return true;
  }
  return Expected(token, "\"}\" closing the outer braces");
}

bool SourceLayout::StartStrings(const Token& token) {
  if (lexer_.language() == Language::kPascal) {
    return Refuse(token.at, "expected an array: Pascal strings are not read; write the bytes as an array of Byte");
  }
  if (token.text.empty() && lexer_.language() == Language::kUnknown && stage_ == Stage::kAfterAssign && calls_ == 0) {
    return Refuse(token.at,
                  "expected an array or a b\"...\" string: a plain string after \"=\" with no type is text "
                  "in Python and JavaScript, not bytes");
  }
  if (lexer_.language() == Language::kJava) {
    if (calls_ != (join_args_ > 0 ? 1 : 0) || !token.text.empty()) {
      return Refuse(token.at, "expected an array, a string or String.join(\"\", ...): no other call of Java's is read");
    }
    java_strings_ = true;
  }
  lexer_.SetAmongValues(true);
  string_prefix_ = std::string(token.text);
  if (string_prefix_ == "b" && lexer_.language() == Language::kUnknown) lexer_.SetLanguage(Language::kPython);
  stage_ = Stage::kStrings;
  call_args_ = false;
  return true;
}

bool SourceLayout::Strings(const Token& token) {
  decided_ = true;
  if (token.kind == TokenKind::kStringByte) {
    out_.Put(token.byte);
    return true;
  }
  // The lexer sends nothing but bytes and the close inside a string.
  decided_ = true;
  if (join_args_ == 1 && out_.Count() > 0) {
    return Refuse(token.at, "expected \"\" as String.join's separator: it goes between the strings joined");
  }
  stage_ = Stage::kStringsJoin;
  return true;
}

bool SourceLayout::JavaStringsJoin(const Token& token) {
  if (token.kind == TokenKind::kLineEnd) return true;
  if (join_operand_) {
    if (token.kind != TokenKind::kStringOpen || !token.text.empty()) return Expected(token, "a string");
    join_operand_ = false;
    stage_ = Stage::kStrings;
    return true;
  }
  if (Is(token, '+') || (Is(token, ',') && join_args_ > 0)) {
    if (Is(token, ',')) join_args_ = 2;
    join_operand_ = true;
    return true;
  }
  if (token.kind == TokenKind::kStringOpen) return Expected(token, "\"+\" between Java strings");
  stage_ = Stage::kCloseCalls;
  return Take(token);
}

bool SourceLayout::StringsJoin(const Token& token) {
  if (lexer_.language() == Language::kJava) return JavaStringsJoin(token);
  if (token.kind == TokenKind::kLineEnd) return true;
  if (token.kind == TokenKind::kStringOpen) {
    if (token.text != string_prefix_) {
      return Refuse(token.at, "expected a " + std::string(string_prefix_.empty() ? "plain" : "b\"...\"") +
                                  " string to join to the one before: a bytes string and a plain one cannot be joined");
    }
    stage_ = Stage::kStrings;
    return true;
  }
  stage_ = Stage::kCloseCalls;
  return Take(token);
}

bool SourceLayout::CloseCalls(const Token& token) {
  if (token.kind == TokenKind::kLineEnd) return true;
  if (calls_ > 0) {
    if (Is(token, ')')) {
      --calls_;
      return true;
    }
    return Expected(token, "\")\"");
  }
  if (java_strings_) {
    stage_ = Stage::kGetBytes;
    return Take(token);
  }
  stage_ = Stage::kTrailer;
  return Take(token);
}

// A Java string is text: its bytes are those of the charset that getBytes
// names, and only ISO_8859_1 gives each character 0 to 255 as its own byte.
bool SourceLayout::GetBytes(const Token& token) {
  static constexpr std::string_view kSteps[] = {
      ".", "getBytes", "(", "java", ".", "nio", ".", "charset", ".", "StandardCharsets", ".", "ISO_8859_1", ")",
  };
  constexpr std::size_t kPackage = 3;
  constexpr std::size_t kClass = 9;
  if (token.kind == TokenKind::kLineEnd) return true;
  const bool word = token.kind == TokenKind::kWord || token.kind == TokenKind::kPunct;
  if (word && get_bytes_step_ == kPackage && token.text == kSteps[kClass]) get_bytes_step_ = kClass;
  if (!word || token.text != kSteps[get_bytes_step_]) {
    std::string what("expected \"");
    what.append(kSteps[get_bytes_step_]);
    what.append("\"");
    what.append(Found(token));
    what.append(": a Java string gives its bytes through .getBytes(StandardCharsets.ISO_8859_1)");
    return Refuse(token.at, std::move(what));
  }
  if (++get_bytes_step_ == std::size(kSteps)) stage_ = Stage::kTrailer;
  return true;
}

bool SourceLayout::Trailer(const Token& token) {
  switch (token.kind) {
    case TokenKind::kLineEnd:
      return true;
    case TokenKind::kEnd:
      stage_ = Stage::kEnd;
      return true;
    case TokenKind::kWord:
      stage_ = Stage::kTrailerLength;
      trailer_at_ = token.at;
      trailer_word_ = std::string(token.text);
      trailer_len_name_ = token.ends_in_len;
      trailer_assigned_ = false;
      trailer_number_ = false;
      return true;
    case TokenKind::kStringOpen:
      return Refuse(token.at, "expected the end of the input: a second string begins: one array per input");
    case TokenKind::kPunct:
      if (Is(token, ';')) return true;
      if (Is(token, '{') || Is(token, '[') || Is(token, '(')) {
        return Refuse(token.at, "expected the end of the input: a second array begins: one array per input");
      }
      break;
    default:
      break;
  }
  return Expected(token, "the end of the input after the array");
}

bool SourceLayout::TrailerLength(const Token& token) {
  if (token.kind == TokenKind::kLineEnd) return true;
  if (!trailer_assigned_) {
    if (token.kind == TokenKind::kWord) {
      trailer_len_name_ = token.ends_in_len;
      return true;
    }
    if (Is(token, '=') && trailer_len_name_) {
      trailer_assigned_ = true;
      return true;
    }
    // The statement's first word was the first wrong one, though only now is it known.
    return Refuse(trailer_at_, "expected the end of the input after the array, found \"" + trailer_word_ +
                                   "\": only the _len line of xxd -i may follow it");
  }
  if (!trailer_number_) {
    if (token.kind != TokenKind::kNumber) return Expected(token, "the length of the array");
    const SourceNumber n = ReadSourceNumber(token.text, lexer_.language());
    if (!n.problem.empty() || token.length > kMaxTokenText || n.value != out_.Count()) {
      return Refuse(token.at, "expected " + std::to_string(out_.Count()) + Found(token) + ": the array holds " +
                                  std::to_string(out_.Count()) + " bytes");
    }
    trailer_number_ = true;
    return true;
  }
  if (Is(token, ';')) {
    stage_ = Stage::kTrailer;
    return true;
  }
  if (token.kind == TokenKind::kEnd) {
    stage_ = Stage::kEnd;
    return true;
  }
  return Expected(token, "\";\"");
}

bool SourceLayout::AsmValues(const Token& token) {
  if (in_character_) {
    // A quoted run in a db line is its characters, one byte each.
    if (token.kind == TokenKind::kStringByte) {
      out_.Put(token.byte);
      return true;
    }
    in_character_ = false;
    decided_ = true;
    return true;
  }
  if (expect_value_) {
    if (token.kind == TokenKind::kNumber) return Value(token);
    if (Is(token, '-') && !negative_) {
      negative_ = true;
      negative_at_ = token.at;
      return true;
    }
    if (token.kind == TokenKind::kStringOpen && !negative_) {
      in_character_ = true;
      expect_value_ = false;
      return true;
    }
    return Expected(token, negative_ ? "a number" : "a value");
  }
  if (Is(token, ',')) {
    expect_value_ = true;
    return true;
  }
  if (token.kind == TokenKind::kLineEnd) {
    stage_ = Stage::kAsmLine;
    line_shape_ = 0;
    return true;
  }
  if (token.kind == TokenKind::kEnd) {
    stage_ = Stage::kEnd;
    return true;
  }
  return Expected(token, "\",\" or the end of the line");
}

bool SourceLayout::AsmLine(const Token& token) {
  switch (token.kind) {
    case TokenKind::kLineEnd:
      line_shape_ = 0;
      return true;
    case TokenKind::kEnd:
      stage_ = Stage::kEnd;
      return true;
    case TokenKind::kWord:
      if (line_shape_ == 0 && EqualsIgnoringCase(token.text, "db")) {
        stage_ = Stage::kAsmValues;
        expect_value_ = true;
        return true;
      }
      if (line_shape_ == 0) {
        return Refuse(token.at, "expected a db line or the end of the input" + Found(token) +
                                    ": a second label or directive begins; one array per input");
      }
      break;
    default:
      break;
  }
  return Expected(token, "a db line or the end of the input");
}

}  // namespace quorvel::reading
