#pragma once

// The problem kinds as they cross the interface: how the core's own failures become them, the fixed display
// texts of the flat kinds, and the text form that each kind has inside the core (the display text of a flat
// kind; for a kind with fields the text its variant reads as, or, for `PublishProblem`, its diagnostic
// form: the variant's name and its fields, `Name { field: value, ... }`).

#include <string>
#include <system_error>

#include "base/images.hpp"
#include "base/pass_records.hpp"
#include "base/problem.hpp"
#include "boundary/generated/wire_types.hpp"
#include "json/import_problem.hpp"
#include "store/script.hpp"

namespace quillex::boundary::problems {

// A base's failure: busy, full and refused carry the store's message, closed its fixed text.
wire::BaseProblem lowered(const base::BaseProblem& problem);
// A folder's refusal of a file, with the system's text.
wire::ImagesProblem lowered(const base::images::ImagesProblem& problem);
// A script's failure: refused with what the base said, or not a script.
wire::StoreProblem lowered(const store::script::StoreProblem& problem);
// A pass's failure, variant for variant.
wire::SyncProblem lowered(const base::pass::SyncProblem& problem);
// An import's failure; a failure of the system is `Io` with the system's text.
wire::ImportProblem lowered(const import::ImportProblem& problem);

// A flat import problem with its fixed display text; `Io` carries the system's text instead.
wire::ImportProblem import_problem(wire::ImportProblem::Kind kind, std::string io_text = {});

// The system's text for an error of input or output: one conversion serves the three kinds that carry it.
std::string system_text(const std::error_code& error);
wire::ImportProblem import_io(const std::error_code& error);
wire::ArchiveProblem archive_io(const std::error_code& error);
wire::ImagesProblem images_disk(const std::error_code& error);

// A call into the application that failed (code 2, or an answer that did not read), in the kind of the
// service: the application's or the reading's text as the message.
wire::CloudUnreachable cloud_unreachable(std::string message);
wire::WebUnreachable web_unreachable(std::string message);
wire::ArchiveProblem archive_target_failed(std::string message);

// The text form of each kind inside the core.
std::string text(const wire::ArchiveProblem& problem);
std::string text(const wire::BaseProblem& problem);
std::string text(const wire::CloudUnreachable& problem);
std::string text(const wire::ImagesProblem& problem);
std::string text(const wire::ImportProblem& problem);
std::string text(const wire::PublishProblem& problem);
std::string text(const wire::SiteProblem& problem);
std::string text(const wire::StoreProblem& problem);
std::string text(const wire::SyncProblem& problem);
std::string text(const wire::WebUnreachable& problem);

}  // namespace quillex::boundary::problems
