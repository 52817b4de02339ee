/*
 * Reads an answer's text once, noting a small entry per step, and reads a single step again from
 * that text on request. `read_indexed_answer` hangs an `IndexSink` on the reader, which must call
 * `begin_list` before the first `step` of a list, since that call chooses where entries go.
 * Entries hold byte offsets, so they mean something only beside the text kept in the same
 * `StepIndex`.
 */
#include "protocol/step_index.hpp"

#include <limits>
#include <unordered_map>

#include "protocol/json_copy.hpp"
#include "protocol/json_reader.hpp"
#include "protocol/response_codec.hpp"

namespace tessarin::protocol {

namespace {

class IndexSink final : public StepSink {
public:
    IndexSink(StepIndex& index, bool keep) : index_(index), keep_(keep) {}

    void begin_list(bool main) override {
        if (!keep_) return;
        if (main) {
            list_ = &index_.main;
        } else {
            list_ = &index_.alternatives.emplace_back();
        }
    }

    void step(std::size_t offset, Step&& step) override {
        if (!keep_) return;
        IndexedStep entry;
        entry.offset = static_cast<std::uint32_t>(offset);
        entry.id = step.id;
        entry.has_parent = step.parent.has_value();
        entry.parent = step.parent.value_or(0);
        // A new rule takes the current size of `rules` as its position, so rules a, b, a give 0,
        // 1, 0. The map copies the key, leaving `step.rule` whole for the move below.
        auto [it, fresh] = rule_ids_.try_emplace(step.rule, static_cast<std::uint32_t>(index_.rules.size()));
        if (fresh) index_.rules.push_back(std::move(step.rule));
        entry.rule = it->second;
        list_->push_back(entry);
    }

private:
    StepIndex& index_;
    bool keep_;
    std::vector<IndexedStep>* list_ = nullptr;
    std::unordered_map<std::string, std::uint32_t> rule_ids_;
};

}  // namespace

Step StepIndex::read(const IndexedStep& step) const {
    // The view runs on past the step to the end of the answer, so text left over after the record
    // is expected here.
    JsonReader reader = JsonReader::from_str(std::string_view(text).substr(step.offset));
    auto record = codec::read_record_from_text<Step>(reader);
    return record ? std::move(*record) : Step{};
}

std::optional<IndexedAnswer> read_indexed_answer(std::string& body, bool index_steps) {
    // Offsets are kept in 32 bits: a text above 4294967295 bytes is refused before the cast in
    // `IndexSink::step` could cut one short.
    if (body.size() > std::numeric_limits<std::uint32_t>::max() || !json_text_is_plain(body)) return std::nullopt;
    auto index = std::make_shared<StepIndex>();
    IndexSink sink(*index, index_steps);
    JsonReader reader = JsonReader::from_bytes(body);
    reader.step_sink = &sink;
    auto record = QueryResponse::read_from_text(reader);
    if (!record || !reader.end()) return std::nullopt;
    // Lists that the sink took stay empty; the record must agree on how many
    // alternatives there are.
    if (index_steps && record->steps && record->steps->alternatives.size() != index->alternatives.size())
        return std::nullopt;
    index->main.shrink_to_fit();
    // Moved only after the last refusal, so every early return leaves `body` as it came.
    index->text = std::move(body);
    body.clear();
    return IndexedAnswer{std::move(*record), std::move(index)};
}

}  // namespace tessarin::protocol
