#pragma once
// The text of a reference file whose bytes may not be UTF-8.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// A file's bytes as UTF-8: UTF-8 as it is, or UTF-8 but for a few bytes, read as Windows-1252 (an entry pasted from
// a Latin-1 file); else the encoding the file names in its first lines ("% Encoding: GBK", "-*- coding: cp1251 -*-",
// "% !TEX encoding = Shift_JIS"); else the one its bytes show beyond doubt: Windows-1252 (which reads Latin-1 alike)
// for accented letters among plain ones, Windows-1251 for Cyrillic words, GB18030, Shift_JIS or EUC-KR for text in
// those. nullopt for anything else (UTF-16, a binary file, or too little text to tell Chinese from Korean): read with
// a wrong guess, the text would be stored as mojibake.
std::optional<std::string> decoded_file_text(std::string_view bytes);

// Where `decoded_file_text` read bytes of a UTF-8 file as Windows-1252, one note each ("line 3, column 16: the byte
// EB is not UTF-8; it was read as “ë”, …"); none for a file read whole in one encoding.
std::vector<std::string> stray_byte_notes(std::string_view bytes);

// The failure of a file `decoded_file_text` cannot read, naming its first character that is not UTF-8; `name` is
// the file's name, "" when unknown.
std::string undecodable_file_message(std::string_view name, std::string_view bytes);

}
