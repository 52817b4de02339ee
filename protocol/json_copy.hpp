#pragma once

// A JSON document copied from its text to its written form without building
// a value tree: for answers of many megabytes that are printed as they came.

#include <functional>
#include <string>
#include <string_view>

#include "platform/secret_mask.hpp"
#include "protocol/json_error.hpp"

namespace tessarin::protocol {

/// Whether `bytes` is a document that `parse_json_text` takes and whose
/// objects never repeat a member name. For such a text, `copy_json_text`
/// writes what parsing it and writing the value gives.
bool json_text_is_plain(std::string_view bytes);

/// The error `parse_json_text` gives for `bytes`, found without building
/// the value; else whether the text is plain (no member name repeated).
JsonResult<bool> check_json_text(std::string_view bytes);

class JsonReader;

/// Reads one value at the reader's place as `parse_value` reads it (the same
/// texts taken, the same errors and positions) without building it; whether
/// no object in it repeats a member name.
JsonResult<bool> check_json_value(JsonReader& reader);

/// What every string of a copied document (member names included) becomes
/// before it is written; the string as it is when empty.
using JsonStringMap = std::function<std::string(std::string_view)>;

/// A document that parses (`check_json_text`) as a plain text: parsing it
/// gives what parsing `bytes` gives (a repeated member name keeps its first
/// place and takes the last value), with every member name passed through
/// `names` (when set) and members whose names become equal merged into the
/// first of them, as the maskings of a value do. Scalars are copied as they
/// stand, so the copy is about the size of the document.
std::string plain_json_copy(std::string_view bytes, const JsonStringMap& names);

/// Writes a document that `json_text_is_plain` takes as `write_json`
/// (compact) or `write_json_pretty` (two blanks an indent) write its parsed
/// value, with every string passed through `map`. The text gathers in `out`;
/// whenever it holds `piece` bytes or more, `flush(out)` is called, which
/// takes what it wants and may empty it; it returns false to stop the copy.
/// False when a flush stopped it.
bool copy_json_text(std::string_view bytes, bool pretty, const JsonStringMap& map, std::string& out, std::size_t piece,
                    const std::function<bool(std::string&)>& flush);

/// A plain document written as `write_json` writes its parsed value, with
/// every string but the member names passed through `values` (when set).
std::string compact_json_copy(std::string_view bytes, const JsonStringMap& values);

/// How the copy of a plain document with every string and member name
/// masked (`copy_json_text` after `json_names_mapped`) comes out, where that
/// can be seen from the text as it stands: the text itself (`as_it_stands`,
/// for the compact form), a copy with no string changed (`unmasked`), or
/// neither (`masked`: every string must be masked as it is copied).
enum class MaskedCopy { as_it_stands, unmasked, masked };
MaskedCopy masked_copy(std::string_view bytes, bool pretty, const platform::SecretMask& mask);

/// Whether every member name of such a document stays as it is under `map`.
bool json_names_kept(std::string_view bytes, const JsonStringMap& map);

/// Such a document with its member names passed through `map`: `bytes`
/// itself when none changes, else its plain copy with the names mapped and
/// merged (`plain_json_copy`), held in `merged`.
std::string_view json_names_mapped(std::string_view bytes, const JsonStringMap& map, std::string& merged);

}  // namespace tessarin::protocol
