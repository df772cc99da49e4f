/*
 * Splits runs of Han, kana and Hangul inside an FTS5 tokenizer's tokens into overlapping
 * two-character tokens. create looks up the parent tokenizer named by the first argument
 * (unicode61 when none) and builds it from the remaining arguments; tokenize runs that parent and
 * passes each token through a callback that forwards it unchanged when it holds no CJK character,
 * and otherwise emits the pieces split_token yields. characters_of decodes UTF-8 into byte ranges
 * tagged Other, Cjk or Break, shared by holds_cjk, cjk_split and split_token, so a question split
 * by cjk_split yields the same pieces the index holds.
 */
#include "db/cjk_tokenizer.h"
#include <memory>

namespace fenk::engine {

// Tests code points, so the ranges from 0x20000 up are reachable only through four-byte UTF-8
// sequences.
bool is_cjk(char32_t c)
{
    return (c >= 0x3005 && c <= 0x3007) // 々 〆 〇
        || (c >= 0x3040 && c <= 0x30FF) // kana
        || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xAC00 && c <= 0xD7AF) // Hangul syllables
        || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFF66 && c <= 0xFF9F) // half-width katakana
        || (c >= 0x20000 && c <= 0x3FFFF);
}

namespace {

// Break characters separate runs and are dropped; an Other run goes on as one token.
enum class Kind { Other, Cjk, Break };

// Punctuation and blanks of these scripts, which a question may hold inside a run of words.
bool is_cjk_break(char32_t c)
{
    // Besides general punctuation and CJK symbols, the FF ranges take the full-width forms of
    // ASCII punctuation while leaving full-width digits and letters as Other.
    return (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x3004) || (c >= 0x3008 && c <= 0x303F)
        || (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40)
        || (c >= 0xFF5B && c <= 0xFF65);
}

// The byte range [begin, end) of one character within the decoded text.
struct Character {
    std::size_t begin = 0;
    std::size_t end = 0;
    Kind kind = Kind::Other;
};

// The characters of UTF-8 text; a malformed byte counts as one character of its own.
std::vector<Character> characters_of(std::string_view text)
{
    std::vector<Character> characters;
    for (std::size_t at = 0; at < text.size();) {
        auto const lead = static_cast<unsigned char>(text[at]);
        // The length comes from the lead byte's high bits: 110xxxxx gives 2, 1110xxxx gives 3 and
        // 11110xxx gives 4, while a continuation byte or any other lead gives 1.
        std::size_t length = lead < 0x80 ? 1
            : (lead >> 5) == 0x6         ? 2
            : (lead >> 4) == 0xE         ? 3
            : (lead >> 3) == 0x1E        ? 4
                                         : 1;
        // A sequence cut off by the end of the text is read one byte at a time.
        if (at + length > text.size())
            length = 1;
        // The mask keeps only the lead byte's payload bits. For the bytes E6 8E A8, length 3 masks
        // E6 with 0x0F to get 6; (6 << 6 | 0x0E) << 6 | 0x28 gives U+63A8.
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t next = 1; next < length; ++next)
            code = (code << 6) | (static_cast<unsigned char>(text[at + next]) & 0x3F);
        // Every one-byte character, including ASCII punctuation and malformed bytes, is Other, so
        // only multi-byte characters can start a CJK run or break one.
        auto const kind = length == 1 ? Kind::Other
            : is_cjk(code)            ? Kind::Cjk
            : is_cjk_break(code)      ? Kind::Break
                                      : Kind::Other;
        characters.push_back({ at, at + length, kind });
        at += length;
    }
    return characters;
}

// Calls `emit` (begin, end) for each token of `token`: its CJK runs as pairs, the rest as they are.
template <typename Emit> bool split_token(std::string_view token, Emit&& emit)
{
    auto const characters = characters_of(token);
    // Walks maximal runs of characters of one kind.
    for (std::size_t at = 0; at < characters.size();) {
        auto end = at;
        auto const kind = characters[at].kind;
        while (end < characters.size() && characters[end].kind == kind)
            ++end;
        // Dropping Break runs splits a single parent token such as 推荐，系统 into two runs.
        if (kind == Kind::Break) {
            at = end;
            continue;
        }
        // An Other run, or a CJK run of just one character, is emitted whole.
        if (kind == Kind::Other || end - at == 1) {
            if (!emit(characters[at].begin, characters[end - 1].end))
                return false;
        } else {
            // A run of n characters gives n − 1 overlapping pairs: 推荐系统 yields 推荐, 荐系 and 系统.
            for (auto pair = at; pair + 1 < end; ++pair)
                if (!emit(characters[pair].begin, characters[pair + 1].end))
                    return false;
        }
        at = end;
    }
    return true;
}

// FTS5 is handed this object's address as its Fts5Tokenizer handle; destroy and tokenize cast the
// handle back to reach the parent's methods and instance.
struct Tokenizer {
    fts5_tokenizer parent {};
    Fts5Tokenizer* instance = nullptr;
};

// Carries FTS5's own callback and context through the parent's xTokenize into the forwarding
// lambda.
struct Forward {
    void* context;
    int (*token)(void*, int, char const*, int, int, int);
};

int create(void* api_pointer, char const** arguments, int count, Fts5Tokenizer** out)
{
    auto* api = static_cast<fts5_api*>(api_pointer);
    // The first argument names the parent and the rest configure it, so 'cjk porter unicode61
    // remove_diacritics 2' builds porter from 'unicode61 remove_diacritics 2'.
    char const* parent_name = count > 0 ? arguments[0] : "unicode61";
    void* parent_data = nullptr;
    auto tokenizer = std::make_unique<Tokenizer>();
    // On either failure the unique_ptr frees the wrapper and the parent's error code is returned.
    if (int found = api->xFindTokenizer(api, parent_name, &parent_data, &tokenizer->parent); found != SQLITE_OK)
        return found;
    if (int made = tokenizer->parent.xCreate(
            parent_data, count > 0 ? arguments + 1 : nullptr, count > 0 ? count - 1 : 0, &tokenizer->instance);
        made != SQLITE_OK)
        return made;
    *out = reinterpret_cast<Fts5Tokenizer*>(tokenizer.release());
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer* pointer)
{
    auto* tokenizer = reinterpret_cast<Tokenizer*>(pointer);
    // The parent instance is deleted only if one was created.
    if (tokenizer->instance)
        tokenizer->parent.xDelete(tokenizer->instance);
    delete tokenizer;
}

int tokenize(Fts5Tokenizer* pointer, void* context, int flags, char const* text, int length,
    int (*token)(void*, int, char const*, int, int, int))
{
    auto* tokenizer = reinterpret_cast<Tokenizer*>(pointer);
    Forward forward { context, token };
    // A captureless lambda, so it converts to the plain function pointer that the parent's
    // xTokenize takes.
    auto const each = [](void* data, int token_flags, char const* bytes, int size, int start, int end) {
        auto const& to = *static_cast<Forward*>(data);
        std::string_view const whole(bytes, static_cast<std::size_t>(size));
        // Tokens without CJK pass through untouched, keeping the flags the parent gave them.
        if (!holds_cjk(whole))
            return to.token(to.context, token_flags, bytes, size, start, end);
        // The parent leaves these scripts as they are, so the token's bytes stand where the text's do.
        int result = SQLITE_OK;
        // The pieces go out with flags 0; clamping to end keeps every offset inside the parent
        // token's span.
        split_token(whole, [&](std::size_t begin, std::size_t finish) {
            result = to.token(to.context, 0, bytes + begin, static_cast<int>(finish - begin),
                std::min(end, start + static_cast<int>(begin)), std::min(end, start + static_cast<int>(finish)));
            // Stops at the first code that is not SQLITE_OK and hands that code back to the
            // parent.
            return result == SQLITE_OK;
        });
        return result;
    };
    return tokenizer->parent.xTokenize(tokenizer->instance, &forward, flags, text, length, each);
}

}

bool holds_cjk(std::string_view text)
{
    for (auto const& character : characters_of(text))
        if (character.kind == Kind::Cjk)
            return true;
    return false;
}

// Uses the same splitter as indexing, so Break characters vanish here too; gpu加速 gives gpu and 加速.
std::vector<std::string> cjk_split(std::string_view word)
{
    std::vector<std::string> pieces;
    split_token(word, [&](std::size_t begin, std::size_t end) {
        pieces.emplace_back(word.substr(begin, end - begin));
        return true;
    });
    return pieces;
}

bool register_cjk_tokenizer(sqlite3* connection)
{
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    // Binding a pointer of type "fts5_api_ptr" to SELECT fts5(?1) is how FTS5 hands out its API.
    if (sqlite3_prepare_v2(connection, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    // api stays null when the connection has no FTS5.
    if (!api)
        return false;
    // Static, so the method table outlives every connection it is registered on; api is passed as
    // the user data that create receives as api_pointer.
    static fts5_tokenizer methods { create, destroy, tokenize };
    return api->xCreateTokenizer(api, "cjk", api, &methods, nullptr) == SQLITE_OK;
}

}
