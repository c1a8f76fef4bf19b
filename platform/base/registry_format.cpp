// The registry store's file, a line-oriented text:
//
//   quillstream-registry 1
//   [HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Tcpip\Parameters]
//   Domain=sz:example.org
//   Retries=dword:0000002a
//   Blob=hex:00ff7f
//   Other=hex(7):610062000000
//
// The first line names the format. Every key has a "[root\path]" line, even an empty one, followed by
// its values as name=type:data: sz is text, dword eight hex digits, hex the bytes of a REG_BINARY and
// hex(N) those of any other type N. A value with an empty name starts with "=". In names and text,
// control bytes, DEL and % are written %XX, and so are \ [ ] = ; in names, so every byte string
// round-trips and no name is taken for a key line. Lines starting with ';' are comments.
#include <algorithm>
#include "platform/base/hex_digit.h"
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/base/registry.h"
#include "platform/base/registry_tree.h"

namespace qsbase::reg {
namespace {

// ParseTree accepts nothing until a non-blank, non-comment line equals this exactly; a different
// first line makes it return false without reading any key.
constexpr std::string_view kHeader = "quillstream-registry 1";
// Indexed by the Root enumerators, so the order must stay classes root, current user, local
// machine: FormatTree writes roots[r] under kRootNames[r], and ParseSection maps a name back to
// the same r.
constexpr const char *kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
constexpr char kHex[] = "0123456789abcdef";

// Newlines and other control bytes are escaped so that a value always stays on one line, and '%'
// is escaped so that the escape itself is unambiguous. In names, a backslash would split a path
// component, '[' could make a line read as a key, '=' ends a value name and ';' could make a line
// read as a comment. Text data needs none of these, because ParseValue splits only at the first
// '=' and the first ':' after it. Bytes 0x80 and above pass through unchanged.
bool NeedsEscape(unsigned char c, bool inName)
{
    if (c < 0x20 || c == 0x7F || c == '%')
        return true;
    return inName && (c == '\\' || c == '[' || c == ']' || c == '=' || c == ';');
}

// Each escaped byte becomes '%' and two lower-case hex digits: a name "a=b" is written "a%3db",
// and a tab is written "%09".
void AppendEscaped(std::string *out, std::string_view text, bool inName)
{
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c, inName)) {
            out->push_back('%');
            out->push_back(kHex[c >> 4]);
            out->push_back(kHex[c & 15]);
        } else {
            out->push_back(ch);
        }
    }
}

// Two lower-case digits per byte with no separator, so {0x00, 0xff} becomes "00ff". Empty data
// gives an empty string, which ParseHex accepts back.
void AppendHex(std::string *out, const std::vector<BYTE> &data)
{
    for (BYTE b : data) {
        out->push_back(kHex[b >> 4]);
        out->push_back(kHex[b & 15]);
    }
}

// Decodes %XX sequences into out, counting the cap in decoded bytes. It fails on a '%' with fewer
// than two characters after it, on a non-hex digit after '%', or when the result would pass cap
// bytes.
bool Unescape(std::string_view text, std::string *out, std::size_t cap)
{
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (text.size() - i < 3)
                return false;
            int hi = HexDigit(text[i + 1]);
            int lo = HexDigit(text[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            // For "%3d": 3 * 16 + 13 = 61, the byte '='. The index then skips the two digits.
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Checked before each append, so out ends with at most cap bytes.
        if (out->size() >= cap)
            return false;
        out->push_back(c);
    }
    return true;
}

// Needs an even number of digits and at most kMaxValueData bytes of result: "0a1" fails, and an
// empty string gives an empty vector.
bool ParseHex(std::string_view text, std::vector<BYTE> *out)
{
    if (text.size() % 2 != 0 || text.size() / 2 > kMaxValueData)
        return false;
    out->clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]);
        int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out->push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
}

// Decimal only, one to ten digits, with no sign. The running value is widened to 64 bits so the
// overflow check itself cannot wrap: "4294967295" is accepted and "4294967296" fails on its last
// digit.
bool ParseNumber(std::string_view text, DWORD *out)
{
    if (text.empty() || text.size() > 10)
        return false;
    DWORD value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        std::uint64_t next = std::uint64_t{value} * 10 + static_cast<unsigned>(c - '0');
        if (next > 0xFFFFFFFFu)
            return false;
        value = static_cast<DWORD>(next);
    }
    *out = value;
    return true;
}

// "[root\a\b]" -> the key, created as needed; null when malformed.
Key *ParseSection(std::string_view line, Tree *tree)
{
    // The caller has already seen the leading '['; this checks the closing one. "[]" gets past
    // here, but its empty path fails below.
    if (line.size() < 2 || line.back() != ']')
        return nullptr;
    std::string_view path = line.substr(1, line.size() - 2);
    Key *key = nullptr;
    std::size_t depth = 0;
    std::string part;
    // The first component must name a root, matched without regard to case; each later one is
    // looked up or created under the previous key. Keys created before a component that fails stay
    // in the tree.
    while (true) {
        std::size_t cut = path.find('\\');
        std::string_view raw = path.substr(0, cut);
        // An empty component, from a doubled or trailing backslash, rejects the line, as does one
        // longer than kMaxKeyNameLength once decoded.
        if (!Unescape(raw, &part, kMaxKeyNameLength) || part.empty())
            return nullptr;
        if (key == nullptr) {
            for (int r = 0; r < kRootCount && key == nullptr; ++r)
                if (Lower(part) == Lower(kRootNames[r]))
                    key = &tree->roots[r];
            if (key == nullptr)
                return nullptr;
        } else {
            // depth counts components below the root, so the 513th one fails.
            if (++depth > kMaxKeyDepth)
                return nullptr;
            key = key->Create(part);
        }
        // "[HKEY_CURRENT_USER\Software\X]" walks roots[1], then Software, then X, and returns X
        // when the last cut finds no backslash.
        if (cut == std::string_view::npos)
            return key;
        path.remove_prefix(cut + 1);
    }
}

// The name ends at the first '=', which is never part of a written name because '=' is escaped
// there; the type runs from it to the next ':'. A line starting with "=" gives the value with the
// empty name.
bool ParseValue(std::string_view line, Key *key)
{
    std::size_t eq = line.find('=');
    std::size_t colon = eq == std::string_view::npos ? eq : line.find(':', eq);
    if (colon == std::string_view::npos)
        return false;
    std::string name;
    if (!Unescape(line.substr(0, eq), &name, kMaxValueNameLength))
        return false;
    std::string_view type = line.substr(eq + 1, colon - eq - 1);
    std::string_view data = line.substr(colon + 1);
    std::vector<BYTE> bytes;
    DWORD typeNumber = 0;
    // Text is stored as its decoded bytes, without a terminating zero.
    if (type == "sz") {
        std::string text;
        if (!Unescape(data, &text, kMaxValueData))
            return false;
        bytes.assign(text.begin(), text.end());
        typeNumber = REG_SZ;
    } else if (type == "dword") {
        // Exactly eight digits: "0000002a" parses to {00,00,00,2a} and is reversed to
        // {2a,00,00,00}, the value 42.
        if (data.size() != 8 || !ParseHex(data, &bytes))
            return false;
        std::reverse(bytes.begin(), bytes.end());  // written most significant first, kept little-endian
        typeNumber = REG_DWORD;
    } else if (type == "hex") {
        if (!ParseHex(data, &bytes))
            return false;
        typeNumber = REG_BINARY;
    } else if (type.size() > 5 && type.substr(0, 4) == "hex(" && type.back() == ')') {
        if (!ParseNumber(type.substr(4, type.size() - 5), &typeNumber) || !ParseHex(data, &bytes))
            return false;
        // The named types have their own spelling; another one here was not written by us.
        if (typeNumber == REG_SZ || typeNumber == REG_DWORD || typeNumber == REG_BINARY)
            return false;
    } else {
        // An unknown type spelling makes the line malformed.
        return false;
    }
    // A name already set in this key, in any case, is overwritten in place, so of two lines for
    // one value the later one wins.
    key->SetValue(name, typeNumber, std::move(bytes));
    return true;
}

// Writes the key line even for a key without values, then its values in stored order, then each
// subkey depth-first in the map's lower-case order. path arrives already escaped.
void FormatKey(const Key &key, const std::string &path, std::string *out)
{
    out->append("[").append(path).append("]\n");
    for (const Value &value : key.values) {
        AppendEscaped(out, value.name, true);
        out->push_back('=');
        if (value.type == REG_SZ) {
            out->append("sz:");
            AppendEscaped(out, std::string_view(reinterpret_cast<const char *>(value.data.data()), value.data.size()),
                          false);
        } else if (value.type == REG_DWORD && value.data.size() == 4) {
            char text[16];
            // Most significant byte first, the reverse of storage: {2a,00,00,00} prints
            // "dword:0000002a", fifteen characters with the terminator, which fits in text.
            std::snprintf(text, sizeof text, "dword:%02x%02x%02x%02x", value.data[3], value.data[2], value.data[1],
                          value.data[0]);
            out->append(text);
        } else if (value.type == REG_BINARY) {
            out->append("hex:");
            AppendHex(out, value.data);
        } else {
            // Any other type is written with its number in decimal, as in "hex(7):610062000000".
            out->append("hex(").append(std::to_string(value.type)).append("):");
            AppendHex(out, value.data);
        }
        out->push_back('\n');
    }
    for (const auto &entry : key.subkeys) {
        // The subkey's name is escaped into the path, so a backslash inside a name cannot be read
        // back as a separator.
        std::string child = path + "\\";
        AppendEscaped(&child, entry.second->name, true);
        FormatKey(*entry.second, child, out);
    }
}

}  // namespace

// Used to compare names without regard to case, byte by byte. The cast to unsigned char keeps
// bytes above 0x7F valid arguments for std::tolower.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// root must be 0 to kRootCount - 1; nothing checks it.
const char *RootName(int root) { return kRootNames[root]; }

// Subkeys are keyed by lower-case name, so "Software" and "SOFTWARE" find the same child.
Key *Key::Find(std::string_view child) const
{
    auto it = subkeys.find(Lower(child));
    return it == subkeys.end() ? nullptr : it->second.get();
}

Key *Key::Create(std::string_view child)
{
    // operator[] inserts an empty slot for a new name; the child keeps the spelling of the call
    // that created it.
    std::unique_ptr<Key> &slot = subkeys[Lower(child)];
    if (!slot) {
        slot = std::make_unique<Key>();
        slot->name = std::string(child);
    }
    return slot.get();
}

// A linear scan that lowers each stored name on every call.
Value *Key::FindValue(std::string_view valueName)
{
    std::string wanted = Lower(valueName);
    for (Value &value : values)
        if (Lower(value.name) == wanted)
            return &value;
    return nullptr;
}

// An existing value keeps its stored name spelling and its place; only a new one is appended,
// which gives the first-set order that FormatKey writes.
void Key::SetValue(std::string_view valueName, DWORD type, std::vector<BYTE> data)
{
    if (Value *value = FindValue(valueName)) {
        value->type = type;
        value->data = std::move(data);
        return;
    }
    values.push_back(Value{std::string(valueName), type, std::move(data)});
}

// The three roots are written in enum order under their canonical names, unescaped.
std::string FormatTree(const Tree &tree)
{
    std::string out(kHeader);
    out.push_back('\n');
    for (int r = 0; r < kRootCount; ++r)
        FormatKey(tree.roots[r], kRootNames[r], &out);
    return out;
}

// Merges into whatever the tree already holds; the tree is not cleared here. Empty text, or text
// of only blank and comment lines, returns true with nothing read.
bool ParseTree(std::string_view text, Tree *tree)
{
    bool clean = true;
    bool sawHeader = false;
    Key *current = nullptr;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A final line without '\n' is taken whole.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Lines ending "\r\n" are read like "\n" ones.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';')
            continue;
        if (!sawHeader) {
            if (line != kHeader)
                return false;  // not a store of ours: read nothing from it
            sawHeader = true;
            continue;
        }
        if (line.front() == '[') {
            current = ParseSection(line, tree);
            // A bad key line sets current to null, so the value lines under it also count as
            // malformed instead of landing in the previous key.
            clean = clean && current != nullptr;
        } else if (current == nullptr || !ParseValue(line, current)) {
            clean = false;
        }
    }
    return clean;
}

}  // namespace qsbase::reg
