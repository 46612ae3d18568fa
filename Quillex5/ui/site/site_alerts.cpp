// The trust question and the end alert of a site publication.
#include "Quillex5/ui/site/site_alerts.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/model/site/site_texts.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/questions.hpp"

namespace quillex::app {
namespace {

// Shows the alert as a sheet of the active window, or application-modal without one; `then` gets the button
// chosen (none when the alert ended otherwise).
void site_show_alert(QMessageBox* alert, std::function<void(QAbstractButton*)> then) {
  // Nobody keeps a pointer to the alert once it is shown, so it has to free itself when it closes.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  // Whichever way the alert ends, `finished` reports it once; the button is read here, while the
  // alert still exists.
  QObject::connect(alert, &QMessageBox::finished, alert,
                   [alert, then = std::move(then)] { then(alert->clickedButton()); });
  if (QWidget* window = QApplication::activeWindow()) {
    // Giving a widget a parent normally turns it into a plain child drawn inside that parent, so
    // the window flags are passed along to keep the alert a window of its own.
    alert->setParent(window, Qt::Sheet | Qt::Dialog);
    alert->setWindowModality(Qt::WindowModal);
  } else {
    alert->setWindowModality(Qt::ApplicationModal);
  }
  read_texts_with_box(*alert);
  // `open` returns at once, so the callers carry on before the user has chosen and the result
  // travels through `then`.
  alert->open();
}

// Builds the question from the model's words and answers exactly by comparing pointers: cancel, or
// no button at all (null), differs from `accept` and gives false.
void site_ask_trust(const SitePublication::Question& question, std::function<void(bool)> answer) {
  const site_texts::Alert words = site_texts::trust_alert(question);
  auto* alert = new QMessageBox(QMessageBox::Warning, {}, q(words.title));
  alert->setInformativeText(q(words.text));
  alert->setObjectName("siteTrustQuestion");
  QPushButton* accept = alert->addButton(q(words.accept), QMessageBox::AcceptRole);
  alert->addButton(q(shared_texts::cancel()), QMessageBox::RejectRole);
  alert->setDefaultButton(accept);
  site_show_alert(
      alert, [accept, answer = std::move(answer)](QAbstractButton* chosen) { answer(chosen == accept); });
}

// Shows nothing unless the publication has settings and has ended, as Done or as Failed. A
// cancelled publication is a Failed one too, but gets the information icon instead of the warning.
void site_show_end(const SitePublication& publication) {
  const auto& settings = publication.settings();
  if (!settings) return;
  std::string text;
  bool informational = true;
  std::optional<std::string> place;
  if (const auto* done = std::get_if<SitePublication::Done>(&publication.state())) {
    const auto report = site_texts::report_text(done->report, *settings);
    text = report.text;
    informational = report.informational;
    place = site_texts::place(done->report, *settings);
  } else if (const auto* failed = std::get_if<SitePublication::Failed>(&publication.state())) {
    text = site_texts::problem_text(failed->problem, *settings);
    informational = std::holds_alternative<bridge::PublishProblem::Cancelled>(failed->problem.value);
  } else {
    return;
  }
  auto* alert =
      new QMessageBox(informational ? QMessageBox::Information : QMessageBox::Warning, {},
                      q(phrases::filled("publish.endedTitle", {{"name", publication.collection_name()}})));
  alert->setInformativeText(q(text));
  alert->setObjectName("siteEndAlert");
  alert->setDefaultButton(alert->addButton(q(phrases::text("publish.close")), QMessageBox::AcceptRole));
  // A failure, or a report without a place, leaves `open` null and the alert with its close button
  // alone.
  QPushButton* open =
      place ? alert->addButton(q(site_texts::place_button(*settings)), QMessageBox::ActionRole) : nullptr;
  // Copied, like `place`, because the lambda runs after this function has returned, when
  // `settings` can no longer be relied on.
  const bool to_folder = settings->destination == bridge::SiteDestination::folder;
  site_show_alert(alert, [open, place, to_folder](QAbstractButton* chosen) {
    // Testing `open` first matters: without a place it is null, and an alert ended without a
    // button gives a null `chosen`, so the two would compare equal and the empty `place` would be
    // read.
    if (open && chosen == open)
      QDesktopServices::openUrl(to_folder ? QUrl::fromLocalFile(q(*place)) : QUrl(q(*place)));
  });
}

}  // namespace

// The publication calls these two functions when it needs them; both build a new alert for each
// call and keep no state between calls.
void use_site_alerts(SitePublication& publication) { publication.set_alerts(site_ask_trust, site_show_end); }

}  // namespace quillex::app
