/*
 * Lists the stored revisions, shows what the selected one changed, and restores or undoes it after
 * a confirmation. Reload fills revisions_ in the order of the table's rows, so a selection is
 * resolved by its row number. Both ways of writing end in Written, which keeps the outcome for the
 * caller and reloads the list. The selection and write handlers run in RunGuarded, so an error is
 * shown and the dialog stays open. ShowConfigHistory raises a kept server message only once the
 * dialog has closed.
 */
#include "HistoryDlg.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "common/AppError.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/GuiText.h"
#include "dialogs/MergeDlg.h"
#include "dialogs/MessageBox.h"
#include "model/ConfigRestore.h"
#include "model/ConfigWords.h"
#include "ui_HistoryDlg.h"

namespace {

// These values index the cells array in Reload, so both must keep the same order.
enum Column { kNumber, kTime, kWho, kThrough, kWhat };

QString Caption() { return QStringLiteral("Varnel: история изменений конфигурации"); }

// The texts of the merge dialog where it settles the undo of a revision.
MergeTexts UndoMergeTexts(StoreRevision revision, int round) {
  MergeTexts texts;
  texts.title = QStringLiteral("Varnel: отмена ревизии %1").arg(revision);
  texts.intro = QStringLiteral(
                    "После ревизии %1 те же учетные записи или параметры изменили другие записи. Выберите для "
                    "каждой строки, что оставить.")
                    .arg(revision);
  // A later round means that the write found the store changed; the added sentence tells the user
  // why the question is back.
  if (round > 1)
    texts.intro += QStringLiteral(" Хранилище снова изменилось, пока был открыт этот диалог; выбор сохранен.");
  texts.changes = QStringLiteral("Изменено после ревизии %1:").arg(revision);
  texts.ownEdits = QStringLiteral("Отмена ревизии %1 вернет:").arg(revision);
  texts.windowSide = QStringLiteral("Отмена ревизии");
  texts.storeSide = QStringLiteral("Сейчас");
  texts.mergeButton = QStringLiteral("Отменить ревизию");
  texts.note = QStringLiteral(
      "«Отменить ревизию» запишет отмену как новую ревизию; в каждом конфликте остается выбранная сторона. "
      "«Отмена» ничего не записывает.");
  // No discard button here: UndoClick takes every answer but Merge as giving up, so cancelling is
  // enough.
  texts.offersDiscard = false;
  return texts;
}

}  // namespace

THistoryDlg::THistoryDlg(const HistoryContext& context, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::THistoryDlg>()), context_(context) {
  // Set before the widgets are made and before minimumSizeHint measures them.
  if (parent != nullptr) setFont(parent->window()->font());
  ui_->setupUi(this);
  QHeaderView* header = ui_->tblRevisions->horizontalHeader();
  for (const int column : {kNumber, kTime, kWho, kThrough})
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(kWhat, QHeaderView::Stretch);
  ui_->dialogLayout->setStretchFactor(ui_->tblRevisions, 3);
  ui_->dialogLayout->setStretchFactor(ui_->tvDetails, 2);
  setMinimumSize(minimumSizeHint().expandedTo(QSize(640, 480)));

  connect(ui_->tblRevisions, &QTableWidget::itemSelectionChanged, this,
          [this] { RunGuarded(this, [this] { ShowSelected(); }); });
  connect(ui_->btnRestore, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { RestoreClick(); }); });
  connect(ui_->btnUndo, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { UndoClick(); }); });
  connect(ui_->btnClose, &QPushButton::clicked, this, &THistoryDlg::accept);
  // Runs outside RunGuarded: an error raised here leaves the constructor and reaches the caller of
  // ShowConfigHistory.
  Reload();
}

// Defined here, where Ui::THistoryDlg is complete, because the unique_ptr needs the whole type to
// delete it.
THistoryDlg::~THistoryDlg() = default;

void THistoryDlg::Reload() {
  const std::vector<RevisionInfo> oldestFirst = ListRevisions(*context_.store);
  // Reversed, so with revisions 1, 2 and 3 row 0 holds 3. Replaced before the table changes its
  // row count, so a selection signal raised meanwhile already meets the new list.
  revisions_.assign(oldestFirst.rbegin(), oldestFirst.rend());
  const std::map<StoreRevision, std::string> lines = RevisionLinesUtf8(*context_.store);
  QTableWidget& table = *ui_->tblRevisions;
  table.clearContents();
  table.setRowCount(static_cast<int>(revisions_.size()));
  for (int row = 0; row < static_cast<int>(revisions_.size()); ++row) {
    const RevisionInfo& revision = revisions_[static_cast<std::size_t>(row)];
    const QString what = QString::fromUtf8(RevisionLineUtf8(revision, lines));
    const QString cells[] = {QString::number(revision.number), FromAnsi(LocalTimeText(revision.time, false)),
                             revision.account.empty() ? QStringLiteral("—") : FromAnsi(revision.account),
                             FromAnsi(FrontEndWords(revision.frontEnd)), what};
    for (int column = kNumber; column <= kWhat; ++column) {
      // The table takes ownership of the item.
      auto* item = new QTableWidgetItem(cells[column]);
      if (column == kWhat) item->setToolTip(what);
      table.setItem(row, column, item);
    }
  }
  if (revisions_.empty()) {
    ui_->labRevisions->setText(
        QStringLiteral("История изменений пуста: ее ведет каждое изменение конфигурации, "
                       "начиная со следующего."));
  }
  if (!revisions_.empty()) table.selectRow(0);
  // Called directly as well, because selectRow raises no signal when row 0 is already selected,
  // and an empty list selects nothing.
  ShowSelected();
}

// Returns a copy, so a handler's revision does not depend on revisions_ staying unchanged while it
// works.
std::optional<RevisionInfo> THistoryDlg::Selected() const {
  const auto rows = ui_->tblRevisions->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  const int row = rows.front().row();
  if (row < 0 || row >= static_cast<int>(revisions_.size())) return std::nullopt;
  return revisions_[static_cast<std::size_t>(row)];
}

void THistoryDlg::ShowSelected() {
  QTreeWidget& tree = *ui_->tvDetails;
  tree.clear();
  const auto selected = Selected();
  // A selection implies a list that is not empty, so front() is reached only when it exists.
  const bool newest = selected && selected->number == revisions_.front().number;
  // With revisions 3, 4 and 5 listed, 5 cannot be restored, but it can be undone if it changed
  // something.
  ui_->btnRestore->setEnabled(selected && !newest);
  // Stays off until the changes are known, so neither an early return nor an error from
  // RevisionChanges leaves it enabled for the wrong revision.
  ui_->btnUndo->setEnabled(false);
  if (!selected) return;
  QString by = FromAnsi(LocalTimeText(selected->time, false));
  if (!selected->account.empty()) by += QStringLiteral(", ") + FromAnsi(selected->account);
  if (!selected->frontEnd.empty()) by += QStringLiteral(", ") + FromAnsi(FrontEndWords(selected->frontEnd));
  ui_->labDetails->setText(QStringLiteral("Что изменила ревизия %1 (%2):").arg(selected->number).arg(by));
  const auto changes = RevisionChanges(*context_.store, selected->number);
  // No value means the oldest revision kept, with nothing before it to compare; an empty list
  // means a comparison that found no difference. Neither can be undone.
  if (!changes) {
    new QTreeWidgetItem(&tree, {QStringLiteral("Самая старая из хранимых ревизий: конфигурация, найденная до первой "
                                               "записи истории. Что было до нее, история не хранит.")});
    return;
  }
  ui_->btnUndo->setEnabled(!changes->empty());
  for (const ChangeWords& change : *changes) {
    // Items made with a parent belong to it, so the next clear() deletes them.
    auto* item = new QTreeWidgetItem(&tree, {QString::fromUtf8(ChangeTitleUtf8(change))});
    for (const FieldLine& line : change.lines) new QTreeWidgetItem(item, {QString::fromUtf8(FieldLineUtf8(line))});
  }
  if (changes->empty()) new QTreeWidgetItem(&tree, {QStringLiteral("Значения не изменились")});
  tree.expandAll();
  tree.setTextElideMode(Qt::ElideNone);
  tree.header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree.header()->setStretchLastSection(false);
}

bool THistoryDlg::Confirm(const QString& question) {
  QString text = question;
  if (context_.windowHasEdits)
    text += QStringLiteral("\n\nНесохраненные изменения в окне будут заменены записанной конфигурацией.");
  // No is the default button, so a stray Enter key writes nothing.
  return MessageBox::show(this, QMessageBox::Question, Caption(), text, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No) == QMessageBox::Yes;
}

void THistoryDlg::Written(const WriteOutcome& outcome) {
  // Only ever set, so a later attempt that changes nothing does not hide an earlier write made in
  // the same dialog.
  if (outcome.Changed()) wrote_ = true;
  if (outcome.serverNotTold) serverNotTold_ = outcome.serverNotTold;
  // Reloaded before the message, so the list behind the box already shows the new state.
  Reload();
  MessageBox::show(this, QMessageBox::Information, Caption(),
                   outcome.result == WriteResult::Written
                       ? QStringLiteral("Записана ревизия %1.").arg(outcome.revision)
                       : QStringLiteral("Изменений нет: хранилище уже содержит эту конфигурацию."),
                   QMessageBox::Ok);
}

void THistoryDlg::RestoreClick() {
  const auto selected = Selected();
  if (!selected) return;
  if (!Confirm(QStringLiteral("Вернуть конфигурацию (параметры и все учетные записи) к состоянию после ревизии %1? "
                              "Возврат записывается как новая ревизия; история не переписывается.")
                   .arg(selected->number))) {
    return;
  }
  Written(RestoreRevision(*context_.store, selected->number, {.source = context_.source, .root = context_.root}));
}

void THistoryDlg::UndoClick() {
  const auto selected = Selected();
  if (!selected) return;
  if (!Confirm(QStringLiteral("Отменить то, что изменила ревизия %1, сохранив изменения, сделанные после нее? "
                              "Отмена записывается как новая ревизия.")
                   .arg(selected->number))) {
    return;
  }
  std::optional<ConfigMerge> earlier;
  // Each round plans the undo afresh from the store as it is now. If round 1 ends in StoreMoved,
  // round 2 takes over the earlier choices and asks again only if its own plan has conflicts. The
  // loop ends with a finished write, a cancelled merge or an error.
  for (int round = 1;; ++round) {
    UndoPlan undo = PlanRevisionUndo(*context_.store, selected->number);
    if (earlier) undo.merge.KeepChoices(*earlier);
    if (!undo.merge.Conflicts().empty() &&
        ResolveConfigMerge(this, undo.merge, UndoMergeTexts(selected->number, round)) != MergeAnswer::Merge) {
      return;
    }
    const WriteOutcome outcome =
        WriteRevisionUndo(*context_.store, undo, {.source = context_.source, .root = context_.root});
    if (outcome.result != WriteResult::StoreMoved) {
      Written(outcome);
      return;
    }
    // Moved out because undo ends with this round, while the choices in its merge are needed by
    // the next.
    earlier = std::move(undo.merge);
  }
}

bool ShowConfigHistory(QWidget* parent, const HistoryContext& context) {
  THistoryDlg dialog(context, parent);
  dialog.exec();
  // The error takes the place of the return value, so a caller that catches it must reckon with a
  // configuration already written.
  if (dialog.ServerNotTold()) throw AppError(*dialog.ServerNotTold());
  return dialog.Wrote();
}
