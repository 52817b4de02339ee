#include "protocol/answer_index.hpp"

#include <algorithm>
#include <array>
#include <future>
#include <limits>
#include <unordered_map>

#include "protocol/json_pieces.hpp"
#include "protocol/json_reader.hpp"
#include "protocol/response_codec.hpp"
#include "protocol/value_stream.hpp"

namespace tessarin::protocol {

namespace {

/// From this many bytes on, a second thread pays for itself.
constexpr std::size_t kSideBySide = std::size_t{1} << 20;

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
        entry.rule = rule_id(std::move(step.rule));
        list_.steps.push_back(entry);
    }

    /// The steps of a piece of the same list, read after those added so far.
    void append(StepList&& piece) {
        std::vector<std::uint32_t> ids(piece.rules.size());
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = rule_id(std::move(piece.rules[i]));
        list_.steps.reserve(list_.steps.size() + piece.steps.size());
        for (IndexedStep entry : piece.steps) {
            entry.rule = ids[entry.rule];
            list_.steps.push_back(entry);
        }
    }

private:
    // The rule's place in the table, where it is added the first time.
    std::uint32_t rule_id(std::string&& rule) {
        auto [it, fresh] = rule_ids_.try_emplace(rule, static_cast<std::uint32_t>(list_.rules.size()));
        if (fresh) list_.rules.push_back(std::move(rule));
        return it->second;
    }

    StepList& list_;
    std::unordered_map<std::string, std::uint32_t> rule_ids_;
};

// A piece of the main steps read on a thread of its own: indexed apart, then
// appended in order. Pieces of any other list of steps keep nothing.
class StepsPiece final : public ListSink {
public:
    explicit StepsPiece(bool index) : index_(index), indexer_(list_) {}

    void begin_list(AnswerList, std::size_t) override {}
    void step(std::size_t offset, Step&& step) override {
        if (index_) indexer_.add(offset, std::move(step));
    }
    bool keeps_steps() const override { return index_; }
    void end_list(AnswerList, std::size_t) override {}

    StepList list_;

private:
    bool index_;
    StepIndexer indexer_;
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
    bool keeps_steps() const override { return in_main_ && index_steps_; }

    void end_list(AnswerList list, std::size_t count) override {
        if (list == AnswerList::steps) in_main_ = false;
        if (TextList* kept = place(list)) kept->count = static_cast<std::uint32_t>(count);
    }

    std::unique_ptr<ListSink> piece() override { return std::make_unique<StepsPiece>(in_main_ && index_steps_); }
    void take(ListSink& piece) override {
        auto& steps = static_cast<StepsPiece&>(piece);
        if (in_main_ && index_steps_) main_.append(std::move(steps.list_));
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

// Reading one step again: its bindings told to `binds`, at offsets into the
// whole text from a reader that starts at `base`.
class BindSink final : public ListSink {
public:
    BindSink(BindIndex& binds, std::size_t base) : binds_(binds), base_(base) {}

    void begin_list(AnswerList, std::size_t) override {}
    void step(std::size_t, Step&&) override {}
    void end_list(AnswerList, std::size_t) override {}
    void bind(std::string_view name, std::size_t offset) override { binds_.add(name, base_ + offset); }

private:
    BindIndex& binds_;
    std::size_t base_;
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

namespace codec {

bool read_steps_in_pieces(JsonReader& r, ListSink& sink, std::size_t& count) {
    if (!worth_pieces(r)) return false;
    // The other pieces' sinks are made on their threads as they start.
    std::array<std::unique_ptr<ListSink>, kMostPieces> sinks;
    sinks[0] = sink.piece();
    if (!sinks[0]) return false;
    // Each piece reads its steps into one of its own, on lines of memory
    // no other piece writes.
    struct alignas(128) PieceStep {
        Step step;
    };
    std::array<PieceStep, kMostPieces> steps;
    const bool keep = sink.keeps_steps();
    const auto read =
        read_in_pieces(r, [&sinks, &sink, &steps, keep](std::size_t piece, JsonReader& reader) -> JsonResult<void> {
            if (!sinks[piece]) sinks[piece] = sink.piece();
            ListSink* own = sinks[piece].get();
            reader.list_sink = own;
            if (!keep) return check_step(reader, steps[piece].step);
            const std::size_t offset = reader.offset();
            if (auto e = read_record_into(reader, steps[piece].step); !e) return e;
            own->step(offset, std::move(steps[piece].step));
            return {};
        });
    if (!read) return false;
    for (const std::size_t piece : read->pieces()) sink.take(*sinks[piece]);
    count = read->count;
    return true;
}

}  // namespace codec

Step AnswerIndex::read(const IndexedStep& step) const {
    JsonReader reader = JsonReader::from_str(std::string_view(text).substr(step.offset));
    auto record = codec::read_record_from_text<Step>(reader);
    return record ? std::move(*record) : Step{};
}

Step AnswerIndex::read(const IndexedStep& step, BindIndex& binds) const {
    binds.clear();
    BindSink sink(binds, step.offset);
    JsonReader reader = JsonReader::from_str(std::string_view(text).substr(step.offset));
    reader.list_sink = &sink;
    auto record = codec::read_record_from_text<Step>(reader);
    if (!record) {
        binds.clear();
        return Step{};
    }
    binds.sort();
    return std::move(*record);
}

Rendered AnswerIndex::read_value(const BindIndex::Entry& entry) const {
    JsonReader reader = JsonReader::from_str(std::string_view(text).substr(entry.value));
    auto value = codec::Codec<Rendered>::from_text(reader);
    return value ? std::move(*value) : Rendered{};
}

std::optional<std::size_t> BindIndex::find(std::string_view name) const {
    const auto it =
        std::lower_bound(entries_.begin(), entries_.end(), name,
                         [this](const Entry& entry, std::string_view key) { return this->name(entry) < key; });
    if (it == entries_.end() || this->name(*it) != name) return std::nullopt;
    return static_cast<std::size_t>(it - entries_.begin());
}

void BindIndex::clear() noexcept {
    names_.clear();
    entries_.clear();
}

void BindIndex::add(std::string_view name, std::size_t value) {
    entries_.push_back({static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()),
                        static_cast<std::uint32_t>(value)});
    names_.append(name);
}

void BindIndex::unique(bool keep_last) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (kept > 0 && name(entries_[kept - 1]) == name(entries_[i])) {
            if (keep_last) entries_[kept - 1] = entries_[i];
            continue;
        }
        entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
}

void BindIndex::sort() {
    // Values lie in the text's order: among equal names the last value sorts last.
    std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
        const auto order = name(a).compare(name(b));
        return order != 0 ? order < 0 : a.value < b.value;
    });
    unique(true);
}

void BindIndex::rename(const std::function<std::string(std::string_view)>& rename) {
    // Rebuilt only when a name changes: a step of a million names is not held twice.
    const bool changed = std::any_of(entries_.begin(), entries_.end(),
                                     [&](const Entry& entry) { return rename(name(entry)) != name(entry); });
    if (!changed) return;
    std::string renamed;
    for (Entry& entry : entries_) {
        const std::string text = rename(name(entry));
        entry.name = static_cast<std::uint32_t>(renamed.size());
        entry.size = static_cast<std::uint32_t>(text.size());
        renamed += text;
    }
    names_ = std::move(renamed);
    std::stable_sort(entries_.begin(), entries_.end(),
                     [this](const Entry& a, const Entry& b) { return name(a) < name(b); });
    unique(false);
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

std::optional<IndexedAnswer> read_indexed_answer(std::string& body, bool index_steps, const TextWork& beside) {
    if (body.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    // The caller's work and the reading of the record are passes over a text
    // neither changes: a long one has them side by side.
    std::future<std::function<void()>> work;
    const std::string_view text = body;
    if (body.size() >= kSideBySide && beside) {
        work = run_beside([text, &beside] { return beside(text); });
    }
    auto index = std::make_shared<AnswerIndex>();
    AnswerSink sink(*index, index_steps);
    // The reading checks what it skips as the value's reader would, and
    // finds a repeated member name wherever it stands: the text it takes
    // is one the value's reader takes, as it stands.
    NameWatch names;
    JsonReader reader = JsonReader::from_bytes(body);
    reader.list_sink = &sink;
    reader.names_watch = &names;
    auto record = QueryResponse::read_from_text(reader);
    const bool read = record && reader.end() && !names.repeated();
    const std::function<void()> keep = work.valid() ? work.get() : nullptr;
    if (!read) return std::nullopt;
    if (keep) keep();
    index->main.steps.shrink_to_fit();
    index->text = std::move(body);
    body.clear();
    return IndexedAnswer{std::move(*record), std::move(index)};
}

JsonResult<void> read_answer_as_value(std::string_view plain) { return codec::read_as_value<QueryResponse>(plain); }

}  // namespace tessarin::protocol
