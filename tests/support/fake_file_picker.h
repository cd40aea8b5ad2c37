#pragma once
// A file chooser a test answers: each pick takes the next scripted answer
// (paths, a cancel, or a failure) and records what it was asked.
//
//   FakeFilePicker& picker = FakeFilePicker::install();
//   picker.answers.push_back(QStringList{path});   // std::nullopt: cancelled

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/core/service_registry.h"
#include "app/platform/file_picker.h"

namespace casoru::testing {

class FakeFilePicker final : public FilePicker {
public:
    struct Failure {
        QString message;
    };
    using Answer = std::variant<std::optional<QStringList>, Failure>;

    static FakeFilePicker& install()
    {
        auto picker = std::make_unique<FakeFilePicker>();
        FakeFilePicker& ref = *picker;
        ServiceRegistry::current().provide<FilePicker>(std::move(picker));
        return ref;
    }

    QCoro::Task<std::optional<QStringList>> pick(FilePickRequest request) override
    {
        asked.push_back(request);
        if (answers.empty())
            co_return std::nullopt;
        Answer next = answers.front();
        answers.pop_front();
        if (const Failure* f = std::get_if<Failure>(&next))
            throw std::runtime_error(f->message.toStdString());
        co_return std::get<std::optional<QStringList>>(next);
    }

    std::deque<Answer> answers;
    std::vector<FilePickRequest> asked;
};

}  // namespace casoru::testing
