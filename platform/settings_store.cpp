/*
 * Reads, edits and writes a line-based settings text: bracketed section lines, each followed by
 * its value lines. Reading goes from the located file through ParseSettingsText, which hands lines
 * to ParseLine and on to ParseValueLine, filling a SettingsStore that the caller owns; a refused
 * line is reported while the rest is kept. The setters change that store in memory only, and
 * PlatformWriteSettingsStore formats it whole to replace the file. A caller that wants to keep
 * damaged text therefore has to call PlatformKeepSettingsAside before writing.
 */
#include "platform/settings_store.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Indexed by value type: FormatSettingsText prints the entry at value.type and ParseValueLine
// stores the matching index, so the order must follow the SETTINGS_TYPE constants.
const char* const SettingsTypeNames[] = {"DWORD", "string", "binary"};
const char* const HexDigits = "0123456789abcdef";
constexpr int NO_SECTION = -1;
// Differs from NO_SECTION so that ParseLine can give another reason; both are negative and cannot
// be mistaken for an index.
constexpr int SKIPPED_SECTION = -2;

bool SameName(std::string_view a, std::string_view b)
{
    // Without the size test strncasecmp would accept a name that is only the beginning of the
    // other.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// SetValue applies this test too, so a name stored through it holds no blank and NextWord can
// split it off again after a write.
bool IsValueName(std::string_view name)
{
    if (name.empty() || name.size() > SETTINGS_NAME_MAX)
    {
        return false;
    }
    for (char c : name)
    {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_')
        {
            return false;
        }
    }
    return true;
}

bool IsKeyPath(std::string_view path)
{
    if (path.empty() || path.size() > SETTINGS_KEY_PATH_MAX)
    {
        return false;
    }
    for (char c : path)
    {
        // Brackets are refused because they delimit the section line. Bytes from 0x80 up fail as
        // well: below 0x20 where char is signed, above 0x7E where it is not.
        if (c < 0x20 || c > 0x7E || c == '[' || c == ']')
        {
            return false;
        }
    }
    return true;
}

// Gives -1 for anything but a hexadecimal digit; callers must test for it before shifting the
// result into a byte.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
    {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back()))
    {
        s.remove_suffix(1);
    }
    return s;
}

// Splits off the first blank-separated word of s.
std::string_view NextWord(std::string_view* s)
{
    *s = TrimBlanks(*s);
    size_t end = 0;
    while (end < s->size() && !IsBlank((*s)[end]))
    {
        ++end;
    }
    // The word is a view into the caller's line, not a copy. On an exhausted line it is empty,
    // which the name, type and size checks of ParseValueLine each refuse.
    std::string_view word = s->substr(0, end);
    s->remove_prefix(end);
    *s = TrimBlanks(*s);
    return word;
}

// Decimal 1..SETTINGS_VALUE_MAX.
bool ParseSize(std::string_view text, size_t* size)
{
    // Four digits keep the number at 9999 or below, so the sum cannot overflow. Leading zeros are
    // accepted: 0064 reads as 64.
    if (text.empty() || text.size() > 4)
    {
        return false;
    }
    size_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    *size = value;
    return value >= 1 && value <= SETTINGS_VALUE_MAX;
}

// A 32-bit word written as signed or unsigned decimal, or as 0x and up to 8 hexadecimal digits.
bool ParseDword(std::string_view text, uint32_t* value)
{
    // A bare 0x does not enter here; it falls to the decimal loop, which refuses the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        text.remove_prefix(2);
        // Eight digits fill the 32 bits exactly; a ninth would push the first one out.
        if (text.size() > 8)
        {
            return false;
        }
        uint32_t v = 0;
        for (char c : text)
        {
            int digit = HexValue(c);
            if (digit < 0)
            {
                return false;
            }
            v = v << 4 | static_cast<uint32_t>(digit);
        }
        *value = v;
        return true;
    }
    bool negative = !text.empty() && text[0] == '-';
    if (negative)
    {
        text.remove_prefix(1);
    }
    // Ten digits reach at most 9999999999, which fits 64 bits, so the range test below sees the
    // true number.
    if (text.empty() || text.size() > 10)
    {
        return false;
    }
    uint64_t v = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // The two ranges overlap in their results: -1 and 4294967295 both give 0xFFFFFFFF. The lowest
    // number taken is -2147483648, which becomes 0x80000000.
    if (negative ? v > 0x80000000ull : v > 0xFFFFFFFFull)
    {
        return false;
    }
    *value = static_cast<uint32_t>(negative ? 0 - v : v);
    return true;
}

// A quoted string with %HH escapes; nothing may follow the closing quote.
bool ParseQuoted(std::string_view text, std::string* out, const char** reason)
{
    // At least two characters are needed, since a lone quote would pass as both the opening and
    // the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
    {
        *reason = "a string value must stand in double quotes";
        return false;
    }
    text = text.substr(1, text.size() - 2);
    out->clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A quote that belongs to the text is written as %22, so a bare one here means that the
        // string closed earlier.
        if (c == '"')
        {
            *reason = "text after the closing quote";
            return false;
        }
        if (c < 0x20 || c == 0x7F)
        {
            *reason = "a control character in a string must be written as %HH";
            return false;
        }
        if (c == '%')
        {
            // The index test leaves room for both digits: when the text ends in %4, i + 2 equals
            // the size and the escape is refused without reading past the end.
            int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            int low = high >= 0 ? HexValue(text[i + 2]) : -1;
            if (low < 0)
            {
                *reason = "a % in a string must be followed by two hexadecimal digits";
                return false;
            }
            // For example %41 gives 4 << 4 | 1 = 0x41, the letter A. Control characters may come
            // in this way, as the check on raw ones is already passed.
            c = static_cast<unsigned char>(high << 4 | low);
            // A zero would end the text early: AppendQuoted stops at the first one, and the rest
            // would be lost on the next write.
            if (c == 0)
            {
                *reason = "a string cannot hold a zero byte";
                return false;
            }
            i += 2;
        }
        out->push_back(static_cast<char>(c));
    }
    return true;
}

bool ParseHexBytes(std::string_view text, size_t size, std::vector<uint8_t>* out)
{
    // The length must match exactly, so the loop can read both digits of each byte without further
    // checks: size 2 takes 01ff and gives 0x01, 0xff. On failure out may be partly filled, and the
    // caller drops it.
    if (text.size() != size * 2)
    {
        return false;
    }
    out->resize(size);
    for (size_t i = 0; i < size; ++i)
    {
        int high = HexValue(text[2 * i]);
        int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
        {
            return false;
        }
        (*out)[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

// One "name type size value" line into key; reason says why it was refused.
bool ParseValueLine(std::string_view line, SettingsKey* key, const char** reason)
{
    // These calls must stay in column order, as each one shortens line. What is left is the value
    // with its inner blanks, so a quoted string may hold spaces.
    std::string_view name = NextWord(&line);
    std::string_view typeName = NextWord(&line);
    std::string_view sizeText = NextWord(&line);
    std::string_view valueText = line;
    if (!IsValueName(name))
    {
        *reason = "a value name must be 1 to 63 letters, digits or underscores";
        return false;
    }
    // The first value of a name wins. A later one is refused even when only its letter case
    // differs, whereas the setters overwrite.
    if (FindSettingsValue(key, std::string(name).c_str()))
    {
        *reason = "a value name appears twice in its section";
        return false;
    }
    if (key->values.size() >= SETTINGS_VALUES_MAX)
    {
        *reason = "too many values in one section";
        return false;
    }
    int type = -1;
    for (int t = 0; t < 3; ++t)
    {
        if (SameName(typeName, SettingsTypeNames[t]))
        {
            type = t;
        }
    }
    if (type < 0)
    {
        *reason = "the type must be DWORD, string or binary";
        return false;
    }
    size_t size = 0;
    if (!ParseSize(sizeText, &size))
    {
        *reason = "the size must be a number from 1 to 256";
        return false;
    }
    SettingsValue value = {std::string(name), type, {}};
    if (type == SETTINGS_TYPE_DWORD)
    {
        uint32_t word = 0;
        if (size != 4 || !ParseDword(valueText, &word))
        {
            *reason = "a DWORD is 4 bytes holding one 32-bit number";
            return false;
        }
        // Lowest byte first on every machine: 258 is 0x102 and is stored as 02 01 00 00.
        // SetSettingsDword and FormatSettingsText rely on the same order.
        value.data = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                      static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    }
    else if (type == SETTINGS_TYPE_STRING)
    {
        std::string text;
        if (!ParseQuoted(valueText, &text, reason))
        {
            return false;
        }
        // Equal is already too long, because the terminator takes a byte: size 4 holds at most
        // three characters.
        if (text.size() >= size)
        {
            *reason = "a string does not fit its size with its terminator";
            return false;
        }
        value.data.assign(text.begin(), text.end());
        // The zeros give the value its full declared size, which is what the next write prints in
        // the size column.
        value.data.resize(size, 0);
    }
    else if (!ParseHexBytes(valueText, size, &value.data))
    {
        *reason = "a binary value needs two hexadecimal digits per byte of its size";
        return false;
    }
    // The key changes only here, after all checks, so a refused line leaves it as it was.
    key->values.push_back(std::move(value));
    return true;
}

// One line of the file. current is the index of the section being read; NO_SECTION before the
// first, SKIPPED_SECTION after a section line that could not be read, whose values are dropped
// rather than given to another section.
bool ParseLine(std::string_view line, SettingsStore* store, int* current, const char** reason)
{
    line = TrimBlanks(line);
    // Blank lines and comments succeed without being stored, so they do not survive a rewrite of
    // the file.
    if (line.empty() || line.front() == '#')
    {
        return true;
    }
    // The section is marked as skipped before its name is checked, so the failing returns below
    // leave the values that follow without an owner.
    if (line.front() == '[')
    {
        *current = SKIPPED_SECTION;
        std::string_view path = line.substr(1);
        if (path.empty() || path.back() != ']')
        {
            *reason = "a section line must end with ]";
            return false;
        }
        path.remove_suffix(1);
        // FindSettingsKey takes a terminated string, which a view into the middle of the file text
        // is not.
        std::string pathText(path);
        if (!IsKeyPath(path))
        {
            *reason = "a section name must be 1 to 255 printable characters";
            return false;
        }
        // A section written twice goes on where the first one stopped.
        if (SettingsKey* existing = FindSettingsKey(store, pathText.c_str()))
        {
            *current = static_cast<int>(existing - store->keys.data());
            return true;
        }
        if (store->keys.size() >= SETTINGS_KEYS_MAX)
        {
            *reason = "too many sections";
            return false;
        }
        // The caller keeps an index and not a pointer, because adding a key may move the ones
        // already stored.
        store->keys.push_back({pathText, {}});
        *current = static_cast<int>(store->keys.size()) - 1;
        return true;
    }
    if (*current == NO_SECTION)
    {
        *reason = "a value before the first [section]";
        return false;
    }
    if (*current == SKIPPED_SECTION)
    {
        *reason = "a value of a section that could not be read";
        return false;
    }
    return ParseValueLine(line, &store->keys[static_cast<size_t>(*current)], reason);
}

void AppendQuoted(std::string* out, const uint8_t* text, size_t size)
{
    out->push_back('"');
    for (size_t i = 0; i < size && text[i]; ++i)
    {
        uint8_t c = text[i];
        // Besides the quote and the percent sign, control and non-ASCII bytes are escaped, which
        // keeps the line plain ASCII and readable by ParseQuoted: a%b is written as a%25b.
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '%')
        {
            out->push_back('%');
            out->push_back(HexDigits[c >> 4]);
            out->push_back(HexDigits[c & 15]);
        }
        else
        {
            out->push_back(static_cast<char>(c));
        }
    }
    out->push_back('"');
}

// Creates every missing folder of path's parent, private to the user as config folders are.
bool MakeParentFolders(const std::string& path)
{
    // Starting at 1 passes over a leading slash. For /a/b/settings the loop visits /a and /a/b;
    // the last part has no slash after it and is left for the file itself.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
    {
        std::string folder = path.substr(0, slash);
        struct stat st;
        if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        {
            continue;
        }
        // EEXIST is no failure here, as the folder may have appeared between stat and mkdir.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        {
            return false;
        }
    }
    return true;
}

// Copies a file to a name that must not exist yet (for folders where hard links fail).
bool CopyFileExclusive(const std::string& from, const std::string& to)
{
    FILE* source = PlatformOpenRealFile(from.c_str(), "rb");
    if (!source)
    {
        return false;
    }
    int in = fileno(source);
    // O_EXCL makes a taken name fail with EEXIST, which PlatformKeepSettingsAside answers by
    // trying the next name. Mode 0600 gives access to the user alone.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
    {
        // fclose may change errno, and the caller decides by it whether to go on.
        int saved = errno;
        fclose(source);
        errno = saved;
        return false;
    }
    char buffer[8192];
    bool ok = true;
    for (;;)
    {
        ssize_t got = read(in, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0)
        {
            // Zero is the end of the file, a negative count a read error.
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;)
        {
            // write may take fewer bytes than offered, so the loop continues from done until the
            // whole block is out.
            ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
            {
                continue;
            }
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok)
        {
            break;
        }
    }
    // ok stands last in both lines so that fsync and close run even after a failure; either can
    // report a write error that write itself did not.
    ok = fsync(out) == 0 && ok;
    ok = close(out) == 0 && ok;
    fclose(source);
    if (!ok)
    {
        unlink(to.c_str());
        // The partial copy is gone, and errno must not be left at EEXIST by chance, or the caller
        // would take this for a used name and try again.
        errno = EIO;
    }
    return ok;
}

// A kept copy found in the settings folder, split into the parts that decide its age.
struct AsideCopy
{
    std::string stamp; // YYYYMMDD-HHMMSS: its text order is its time order
    long attempt;      // the -N a copy of the same second gets; 0 for the first
    // File name without its folder, which has to be put in front again before unlink.
    std::string name;
};

// A name PlatformKeepSettingsAside makes from base: base.damaged-YYYYMMDD-HHMMSS[-N].
bool ReadAsideName(const std::string& name, const std::string& base, AsideCopy* copy)
{
    std::string prefix = base + ".damaged-";
    // 15 is the length of the stamp: eight digits, a dash at index 8 and six digits.
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + 15)
    {
        return false;
    }
    std::string stamp = name.substr(prefix.size(), 15);
    for (size_t i = 0; i < stamp.size(); ++i)
    {
        if (i == 8 ? stamp[i] != '-' : (stamp[i] < '0' || stamp[i] > '9'))
        {
            return false;
        }
    }
    std::string rest = name.substr(prefix.size() + 15);
    long attempt = 0;
    if (!rest.empty())
    {
        // Only a dash with one to three digits may follow the stamp. Names with any other ending
        // are not recognised, so RemoveOldAsideCopies leaves those files alone.
        if (rest[0] != '-' || rest.size() < 2 || rest.size() > 4 ||
            rest.find_first_not_of("0123456789", 1) != std::string::npos)
        {
            return false;
        }
        // Kept as a number because text order would put -10 before -9.
        attempt = strtol(rest.c_str() + 1, nullptr, 10);
    }
    *copy = {stamp, attempt, name};
    return true;
}

// Every damage keeps a copy; without a limit a file damaged at each start fills the folder.
void RemoveOldAsideCopies(const std::string& settingsPath)
{
    size_t slash = settingsPath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : settingsPath.substr(0, slash);
    std::string base = slash == std::string::npos ? settingsPath : settingsPath.substr(slash + 1);
    DIR* d = opendir(folder.c_str());
    if (!d)
    {
        return;
    }
    std::vector<AsideCopy> copies;
    while (struct dirent* e = readdir(d))
    {
        AsideCopy copy;
        if (ReadAsideName(e->d_name, base, &copy))
        {
            copies.push_back(copy);
        }
    }
    closedir(d);
    // Newest first, so the copies to keep stand at the front. Within one second the higher attempt
    // is the later one: -2, then -1, then the name without a suffix.
    std::sort(copies.begin(), copies.end(),
              [](const AsideCopy& a, const AsideCopy& b)
              { return a.stamp != b.stamp ? a.stamp > b.stamp : a.attempt > b.attempt; });
    for (size_t i = SETTINGS_DAMAGED_KEPT; i < copies.size(); ++i)
    {
        unlink((folder + "/" + copies[i].name).c_str());
    }
}

SettingsValue* FindValue(SettingsKey* key, const char* name)
{
    // The cast only undoes the const that the shared lookup adds; key itself is not const here.
    return const_cast<SettingsValue*>(FindSettingsValue(key, name));
}

// All three setters end here. It returns 0 and leaves the key unchanged for a null key or name, a
// name the file format cannot hold, or data that is empty or too large.
int SetValue(SettingsKey* key, const char* name, int type, std::vector<uint8_t> data)
{
    if (!key || !name || !IsValueName(name) || data.empty() || data.size() > SETTINGS_VALUE_MAX)
    {
        return 0;
    }
    // Looked up before the count is tested, so a value can still be replaced in a full key. The
    // name keeps the spelling it was first stored with.
    if (SettingsValue* existing = FindValue(key, name))
    {
        existing->type = type;
        existing->data = std::move(data);
        return 1;
    }
    if (key->values.size() >= SETTINGS_VALUES_MAX)
    {
        return 0;
    }
    key->values.push_back({name, type, std::move(data)});
    return 1;
}
} // namespace

// Returns 1 only if no line was refused. On 0 the store still holds the good lines, and error,
// which may be null, describes the first bad one. The previous content of store is dropped in
// either case.
int ParseSettingsText(const char* text, size_t size, SettingsStore* store, std::string* error)
{
    store->keys.clear();
    int current = -1;
    int lineNumber = 0;
    int badLines = 0;
    int firstBadLine = 0;
    const char* firstReason = nullptr;
    for (size_t pos = 0; pos < size;)
    {
        ++lineNumber;
        // A last line without its newline is read like any other: hand-edited files often
        // end that way.
        const char* end = static_cast<const char*>(memchr(text + pos, '\n', size - pos));
        size_t length = end ? static_cast<size_t>(end - (text + pos)) : size - pos;
        std::string_view line(text + pos, length);
        // The extra 1 steps over the newline. After an unterminated last line pos ends up one past
        // size, which also ends the loop.
        pos += length + 1;
        // Files with CR LF line ends leave a CR here, which TrimBlanks would not remove.
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        const char* reason = nullptr;
        // Tested first because names go on to lookups that take terminated strings and would stop
        // at the zero.
        if (line.find('\0') != std::string_view::npos)
        {
            reason = "the line holds a zero byte";
        }
        else if (length > SETTINGS_LINE_MAX && TrimBlanks(line).substr(0, 1) != "#")
        {
            // Comments are exempt from the limit, since ParseLine ignores them whatever their
            // length.
            reason = "the line is longer than 1024 characters";
            // Its values belong to no section any more.
            if (TrimBlanks(line).substr(0, 1) == "[")
            {
                current = SKIPPED_SECTION;
            }
        }
        else
        {
            // The return value is not needed: each refusal in ParseLine also sets reason.
            ParseLine(line, store, &current, &reason);
        }
        if (reason)
        {
            if (badLines++ == 0)
            {
                firstBadLine = lineNumber;
                firstReason = reason;
            }
        }
    }
    if (badLines == 0)
    {
        return 1;
    }
    if (error)
    {
        char message[200];
        if (badLines == 1)
        {
            snprintf(message, sizeof(message), "line %d: %s", firstBadLine, firstReason);
        }
        else
        {
            snprintf(message, sizeof(message), "line %d: %s (and %d more bad lines)",
                     firstBadLine, firstReason, badLines - 1);
        }
        *error = message;
    }
    return 0;
}

std::string FormatSettingsText(const SettingsStore& store)
{
    std::string out = "# Zorvic settings: one value a line, as name, type, size in bytes, value.\n";
    for (const SettingsKey& key : store.keys)
    {
        out += "\n[" + key.path + "]\n";
        for (const SettingsValue& value : key.values)
        {
            // The type is about to index SettingsTypeNames, so a value with a type outside the
            // table is left out of the text.
            if (value.type < SETTINGS_TYPE_DWORD || value.type > SETTINGS_TYPE_BINARY)
            {
                continue;
            }
            // The size is that of the stored buffer, not of the visible text: ab in an 8-byte
            // buffer is written with size 8 and gets its zero fill back when read.
            out += value.name + " " + SettingsTypeNames[value.type] + " " +
                   std::to_string(value.data.size()) + " ";
            if (value.type == SETTINGS_TYPE_DWORD)
            {
                uint32_t word = 0;
                for (size_t i = 0; i < 4 && i < value.data.size(); ++i)
                {
                    word |= static_cast<uint32_t>(value.data[i]) << (8 * i);
                }
                // Printed as signed, so 0xFFFFFFFF appears as -1; ParseDword turns that back into
                // the same word.
                out += std::to_string(static_cast<int32_t>(word));
            }
            else if (value.type == SETTINGS_TYPE_STRING)
            {
                AppendQuoted(&out, value.data.data(), value.data.size());
            }
            else
            {
                for (uint8_t b : value.data)
                {
                    out.push_back(HexDigits[b >> 4]);
                    out.push_back(HexDigits[b & 15]);
                }
            }
            out += "\n";
        }
    }
    return out;
}

// The first usable variable wins: ZORVIC_CONFIG_DIR, which may be relative, then XDG_CONFIG_HOME,
// then HOME. With none of them it returns 0 and path is left untouched.
int PlatformGetSettingsPath(std::string* path)
{
    const char* dir = getenv("ZORVIC_CONFIG_DIR");
    if (dir && *dir)
    {
        *path = std::string(dir) + "/settings";
        return 1;
    }
    // A relative XDG_CONFIG_HOME is to be ignored.
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
    {
        *path = std::string(config) + "/zorvic/settings";
        return 1;
    }
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
    {
        *path = std::string(home) + "/.config/zorvic/settings";
        return 1;
    }
    return 0;
}

// The result tells the caller what the store is worth: OK and DAMAGED come with parsed content,
// MISSING and FAILED leave it empty.
int PlatformReadSettingsStore(SettingsStore* store, std::string* error)
{
    store->keys.clear();
    std::string path;
    if (!PlatformGetSettingsPath(&path))
    {
        if (error)
        {
            *error = "no folder for the settings file: HOME is not set";
        }
        return SETTINGS_READ_FAILED;
    }
    const char* refusal = nullptr;
    FILE* file = PlatformOpenRealFile(path.c_str(), "rb", &refusal);
    if (!file)
    {
        // A refused file counts as missing but keeps its explanation, while a file that does not
        // exist clears error. Other open errors are reported as failures.
        if (refusal || errno == ENOENT)
        {
            if (error)
            {
                *error = refusal ? path + ": " + refusal : std::string();
            }
            return SETTINGS_READ_MISSING;
        }
        if (error)
        {
            *error = path + ": " + strerror(errno);
        }
        return SETTINGS_READ_FAILED;
    }
    // One byte more than the limit tells an oversized file from one that just fits.
    std::string text;
    char buffer[16384];
    size_t got = 0;
    // The minimum shortens the last read so that text never grows beyond SETTINGS_FILE_MAX + 1
    // bytes.
    while (text.size() <= SETTINGS_FILE_MAX &&
           (got = fread(buffer, 1, std::min(sizeof(buffer), SETTINGS_FILE_MAX + 1 - text.size()),
                        file)) > 0)
    {
        text.append(buffer, got);
    }
    bool readError = ferror(file) != 0;
    fclose(file);
    if (readError)
    {
        if (error)
        {
            *error = path + ": read error";
        }
        return SETTINGS_READ_FAILED;
    }
    bool cut = text.size() > SETTINGS_FILE_MAX;
    if (cut)
    {
        // Only whole lines: a value cut in half must not read as another value.
        size_t lastNewline = text.rfind('\n', SETTINGS_FILE_MAX - 1);
        text.resize(lastNewline == std::string::npos ? 0 : lastNewline + 1);
    }
    std::string reason;
    // A shortened text is parsed as well, so the caller gets the readable settings together with
    // SETTINGS_READ_DAMAGED.
    int sound = ParseSettingsText(text.data(), text.size(), store, &reason);
    if (cut)
    {
        // The right side is evaluated before the assignment, so the parser's own message can be
        // joined on when there were bad lines too.
        reason = "the file is longer than " + std::to_string(SETTINGS_FILE_MAX) +
                 " bytes and only its lines up to there are read" +
                 (sound ? std::string() : "; " + reason);
    }
    if (!sound || cut)
    {
        if (error)
        {
            *error = path + ": " + reason;
        }
        return SETTINGS_READ_DAMAGED;
    }
    return SETTINGS_READ_OK;
}

// Gives the current file a second, time-stamped name and leaves the first in place. Returns 0 if
// no path is known, neither a link nor a copy can be made, or all hundred names are taken.
int PlatformKeepSettingsAside(std::string* asidePath)
{
    std::string path;
    if (!PlatformGetSettingsPath(&path))
    {
        return 0;
    }
    char stamp[32];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    // Copies made in the same second need different names: the first has no suffix, the next ones
    // get -1 up to -99.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string aside = path + ".damaged-" + stamp;
        if (attempt > 0)
        {
            aside += "-" + std::to_string(attempt);
        }
        // A second name for the same bytes: the rewrite then replaces only the first.
        int kept = link(path.c_str(), aside.c_str()) == 0;
        // EEXIST only means that this name is taken, and the loop moves on. Any other link error
        // leads to a real copy, which may itself find the name taken.
        if (!kept && errno != EEXIST)
        {
            kept = CopyFileExclusive(path, aside);
            if (!kept && errno != EEXIST)
            {
                return 0;
            }
        }
        if (kept)
        {
            if (asidePath)
            {
                *asidePath = aside;
            }
            // Cleaning up after the new copy exists makes it count towards the limit.
            RemoveOldAsideCopies(path);
            return 1;
        }
    }
    return 0;
}

// The store is written as the complete new content, so comments and lines refused while reading
// are gone from the file once this succeeds.
int PlatformWriteSettingsStore(const SettingsStore& store)
{
    std::string path;
    if (!PlatformGetSettingsPath(&path) || !MakeParentFolders(path))
    {
        return 0;
    }
    std::string text = FormatSettingsText(store);
    return PlatformWriteRealFileAtomic(path.c_str(), text.data(), text.size());
}

// The pointer leads into store->keys and holds only until a key is added or the store is cleared.
// Letter case is ignored.
SettingsKey* FindSettingsKey(SettingsStore* store, const char* path)
{
    if (!store || !path)
    {
        return nullptr;
    }
    for (SettingsKey& key : store->keys)
    {
        if (SameName(key.path, path))
        {
            return &key;
        }
    }
    return nullptr;
}

// An existing key is returned even when the store is full. Adding one may move the others, so key
// pointers obtained earlier must be looked up again afterwards.
SettingsKey* CreateSettingsKey(SettingsStore* store, const char* path)
{
    if (SettingsKey* key = FindSettingsKey(store, path))
    {
        return key;
    }
    if (!store || !path || !IsKeyPath(path) || store->keys.size() >= SETTINGS_KEYS_MAX)
    {
        return nullptr;
    }
    store->keys.push_back({path, {}});
    return &store->keys.back();
}

// The result points into key->values, so adding a value to the key may invalidate it.
const SettingsValue* FindSettingsValue(const SettingsKey* key, const char* name)
{
    if (!key || !name)
    {
        return nullptr;
    }
    for (const SettingsValue& value : key->values)
    {
        if (SameName(value.name, name))
        {
            return &value;
        }
    }
    return nullptr;
}

int SetSettingsDword(SettingsKey* key, const char* name, uint32_t value)
{
    return SetValue(key, name, SETTINGS_TYPE_DWORD,
                    {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                     static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

// bufferSize includes the terminator, and longer text is cut without an error: hello with a size
// of 4 is stored as hel and a zero.
int SetSettingsString(SettingsKey* key, const char* name, const char* text, size_t bufferSize)
{
    if (!text || bufferSize == 0 || bufferSize > SETTINGS_VALUE_MAX)
    {
        return 0;
    }
    std::vector<uint8_t> data(bufferSize, 0);
    // strnlen stops one byte before the end of the buffer at the latest, so the last byte keeps
    // its zero.
    memcpy(data.data(), text, strnlen(text, bufferSize - 1));
    return SetValue(key, name, SETTINGS_TYPE_STRING, std::move(data));
}

int SetSettingsBinary(SettingsKey* key, const char* name, const void* data, size_t size)
{
    if (!data)
    {
        return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A size of 0 makes an empty vector, which SetValue refuses; a size over SETTINGS_VALUE_MAX is
    // copied first and then refused there.
    return SetValue(key, name, SETTINGS_TYPE_BINARY, std::vector<uint8_t>(bytes, bytes + size));
}
