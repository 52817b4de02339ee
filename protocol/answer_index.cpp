#include "protocol/answer_index.hpp"

#include <limits>
#include <unordered_map>

#include "protocol/json_copy.hpp"
#include "protocol/json_reader.hpp"
#include "protocol/response_codec.hpp"
#include "protocol/value_stream.hpp"

namespace tessarin::protocol {

namespace {

// Adds the steps of one derivation to its index, each rule once.
class StepIndexer {
public:
    explicit StepIndexer(StepList& list) : list_(list) {}

    void add(std::size_t offset, Step&& step) {
        IndexedStep entry;
        entry.offset = static_cast<std::uint32_t>(offset);
        entry.id = step.id;
        entry.has_parent = step.parent.has_value();
        entry.parent = step.parent.value_or(0);
        auto [it, fresh] = rule_ids_.try_emplace(step.rule, static_cast<std::uint32_t>(list_.rules.size()));
        if (fresh) list_.rules.push_back(std::move(step.rule));
        entry.rule = it->second;
        list_.steps.push_back(entry);
    }

private:
    StepList& list_;
    std::unordered_map<std::string, std::uint32_t> rule_ids_;
};

// Reading the whole answer: the main steps indexed, the place of every other
// list of the answer kept; the lists inside alternatives are only checked.
class AnswerSink final : public ListSink {
public:
    AnswerSink(AnswerIndex& index, bool index_steps) : index_(index), main_(index.main), index_steps_(index_steps) {}

    void begin_list(AnswerList list, std::size_t offset) override {
        if (list == AnswerList::steps) in_main_ = true;
        if (TextList* kept = place(list)) kept->offset = static_cast<std::uint32_t>(offset);
    }

    void step(std::size_t offset, Step&& step) override {
        if (in_main_ && index_steps_) main_.add(offset, std::move(step));
    }

    void end_list(AnswerList list, std::size_t count) override {
        if (list == AnswerList::steps) in_main_ = false;
        if (TextList* kept = place(list)) kept->count = static_cast<std::uint32_t>(count);
    }

private:
    TextList* place(AnswerList list) {
        switch (list) {
            case AnswerList::assumptions:
                return &index_.assumptions;
            case AnswerList::alternatives:
                return &index_.alternatives;
            case AnswerList::methods:
                return &index_.methods;
            case AnswerList::messages:
                return &index_.messages;
            case AnswerList::steps:
            case AnswerList::alternative_steps:
            case AnswerList::alternative_assumptions:
                break;
        }
        return nullptr;
    }

    AnswerIndex& index_;
    StepIndexer main_;
    bool index_steps_;
    bool in_main_ = false;
};

// Reading one alternative again: its steps indexed, its assumptions' place,
// at offsets into the whole text from a reader that starts at `base`.
class AlternativeSink final : public ListSink {
public:
    AlternativeSink(IndexedAlternative& alternative, std::size_t base)
        : alternative_(alternative), steps_(alternative.steps), base_(base) {}

    void begin_list(AnswerList list, std::size_t offset) override {
        if (list == AnswerList::alternative_assumptions)
            alternative_.assumptions.offset = static_cast<std::uint32_t>(base_ + offset);
    }
    void step(std::size_t offset, Step&& step) override { steps_.add(base_ + offset, std::move(step)); }
    void end_list(AnswerList list, std::size_t count) override {
        if (list == AnswerList::alternative_assumptions)
            alternative_.assumptions.count = static_cast<std::uint32_t>(count);
    }

private:
    IndexedAlternative& alternative_;
    StepIndexer steps_;
    std::size_t base_;
};

// Takes lists and keeps nothing of them: elements hold no list of their own.
class DropSink final : public ListSink {
public:
    void begin_list(AnswerList, std::size_t) override {}
    void step(std::size_t, Step&&) override {}
    void end_list(AnswerList, std::size_t) override {}
};

// Reads each element of a list that the first reading checked, so none fails.
template <class T>
void each_element(std::string_view text, const TextList& list, ListSink& sink, const std::function<void(T&&)>& fn) {
    if (list.count == 0) return;
    JsonReader reader = JsonReader::from_str(text.substr(list.offset));
    reader.list_sink = &sink;
    reader.bump();  // the list's `[`
    for (std::uint32_t i = 0; i < list.count; ++i) {
        if (i > 0 && !reader.after_element(']').value_or(false)) return;
        auto element = codec::Codec<T>::from_text(reader);
        if (!element) return;
        fn(std::move(*element));
    }
}

}  // namespace

Step AnswerIndex::read(const IndexedStep& step) const {
    JsonReader reader = JsonReader::from_str(std::string_view(text).substr(step.offset));
    auto record = codec::read_record_from_text<Step>(reader);
    return record ? std::move(*record) : Step{};
}

void AnswerIndex::each_rendered(const TextList& list, const std::function<void(Rendered&&)>& fn) const {
    DropSink sink;
    each_element<Rendered>(text, list, sink, fn);
}

void AnswerIndex::each_method(const std::function<void(MethodRef&&)>& fn) const {
    DropSink sink;
    each_element<MethodRef>(text, methods, sink, fn);
}

void AnswerIndex::each_message(const std::function<void(EngineMessage&&)>& fn) const {
    DropSink sink;
    each_element<EngineMessage>(text, messages, sink, fn);
}

void AnswerIndex::each_alternative(const std::function<void(IndexedAlternative&&)>& fn) const {
    if (alternatives.count == 0) return;
    JsonReader reader = JsonReader::from_str(std::string_view(text).substr(alternatives.offset));
    reader.bump();
    for (std::uint32_t i = 0; i < alternatives.count; ++i) {
        if (i > 0 && !reader.after_element(']').value_or(false)) return;
        IndexedAlternative alternative;
        AlternativeSink sink(alternative, alternatives.offset);
        reader.list_sink = &sink;
        auto record = codec::read_record_from_text<Alternative>(reader);
        if (!record) return;
        alternative.record = std::move(*record);
        fn(std::move(alternative));
    }
}

std::optional<IndexedAnswer> read_indexed_answer(std::string& body, bool index_steps) {
    if (body.size() > std::numeric_limits<std::uint32_t>::max() || !json_text_is_plain(body)) return std::nullopt;
    auto index = std::make_shared<AnswerIndex>();
    AnswerSink sink(*index, index_steps);
    JsonReader reader = JsonReader::from_bytes(body);
    reader.list_sink = &sink;
    auto record = QueryResponse::read_from_text(reader);
    if (!record || !reader.end()) return std::nullopt;
    index->main.steps.shrink_to_fit();
    index->text = std::move(body);
    body.clear();
    return IndexedAnswer{std::move(*record), std::move(index)};
}

JsonResult<void> read_answer_as_value(std::string_view plain) { return codec::read_as_value<QueryResponse>(plain); }

}  // namespace tessarin::protocol
