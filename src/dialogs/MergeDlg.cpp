/*
 * Shows the changes made elsewhere, the user's own edits and the conflicts between them, and lets
 * the user pick a side for each conflict. The constructor copies the choices held by the merge
 * into combo boxes, and accept alone writes them back, so cancelling or discarding leaves them as
 * they were. The table's rows and choices_ follow the order of Conflicts(), which must not change
 * while the dialog is open. Its wording comes in as MergeTexts, so saving a window and undoing a
 * revision share one dialog.
 */
#include "MergeDlg.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/GuiText.h"
#include "dialogs/MessageBox.h"
#include "model/ConfigWords.h"
#include "ui_MergeDlg.h"

namespace {

// The indexes follow the order in which the constructor adds the two entries to each combo box.
constexpr int kWindowChoice = 0;
constexpr int kStoreChoice = 1;

// An empty result stands for an unknown author; the conflict table then leaves out the tooltip and
// the added line.
QString ByText(const std::optional<RevisionInfo>& by) { return by ? FromAnsi(RevisionByWords(*by)) : QString(); }

}  // namespace

// Rounds count from 1: round 2 says that the store changed again and names «объединение 2».
// offersDiscard keeps the default of its type.
MergeTexts SaveMergeTexts(int round) {
  MergeTexts texts;
  texts.title = QStringLiteral("Varnel: конфигурация изменена другой программой");
  texts.intro = round <= 1
                    ? QStringLiteral(
                          "Пока окно было открыто, конфигурацию в хранилище изменила другая программа (другое "
                          "окно, varnelctl или Ansible).")
                    : QStringLiteral(
                          "Пока был открыт этот диалог, конфигурацию в хранилище изменили снова (объединение %1). "
                          "Ниже то, что изменилось с тех пор; выбор, сделанный ранее, сохранен.")
                          .arg(round);
  texts.changes =
      round <= 1 ? QStringLiteral("Изменения в хранилище:") : QStringLiteral("Новые изменения в хранилище:");
  texts.ownEdits = QStringLiteral("Ваши изменения в окне:");
  texts.windowSide = QStringLiteral("В окне");
  texts.storeSide = QStringLiteral("В хранилище");
  texts.mergeButton = QStringLiteral("Объединить и сохранить");
  texts.note = QStringLiteral(
      "«Объединить и сохранить» запишет ваши изменения поверх конфигурации хранилища, сохранив сделанное в "
      "другом месте. «Отбросить мои изменения» загрузит в окно конфигурацию хранилища. «Отмена» ничего не "
      "записывает: можно продолжить редактирование.");
  return texts;
}

TMergeDlg::TMergeDlg(ConfigMerge& merge, const MergeTexts& texts, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TMergeDlg>()), merge_(merge) {
  // The window's own font, not the toolkit's default.
  if (parent != nullptr) setFont(parent->window()->font());
  // Comes before the texts below, since it creates the widgets and would overwrite them with the
  // form's own wording.
  ui_->setupUi(this);
  setWindowTitle(texts.title);
  ui_->labRound->setText(texts.intro);
  ui_->labChanges->setText(texts.changes);
  ui_->labOwnEdits->setText(texts.ownEdits);
  ui_->btnMerge->setText(texts.mergeButton);
  ui_->labMergeNote->setText(texts.note);
  ui_->btnDiscard->setVisible(texts.offersDiscard);
  ui_->tblConflicts->setHorizontalHeaderLabels(
      {QStringLiteral("Учетная запись или параметр"), texts.windowSide, texts.storeSide, QStringLiteral("Оставить")});

  Fill(*ui_->tvChanges, merge_.ChangesElsewhere(), QStringLiteral("Значения не изменились"));
  Fill(*ui_->tvOwnEdits, merge_.OwnEdits(), QStringLiteral("Изменений нет"));

  const auto& conflicts = merge_.Conflicts();
  ui_->tblConflicts->setRowCount(static_cast<int>(conflicts.size()));
  for (int row = 0; row < static_cast<int>(conflicts.size()); ++row) {
    const ConfigMerge::Conflict& conflict = conflicts[static_cast<std::size_t>(row)];
    const QString what = FromAnsi(conflict.title);
    auto* whatItem = new QTableWidgetItem(what);
    const QString by = ByText(conflict.by);
    if (!by.isEmpty()) whatItem->setToolTip(QStringLiteral("В хранилище изменено: %1").arg(by));
    ui_->tblConflicts->setItem(row, 0, whatItem);
    const QString windowText = FromAnsi(conflict.windowText);
    QString storeText = FromAnsi(conflict.storeText);
    // The author goes on a second line of the store's cell, so the row has to grow with its text.
    if (!by.isEmpty()) storeText += QStringLiteral("\n(%1)").arg(by);
    auto* windowItem = new QTableWidgetItem(windowText);
    windowItem->setToolTip(windowText);
    auto* storeItem = new QTableWidgetItem(storeText);
    storeItem->setToolTip(storeText);
    for (QTableWidgetItem* item : {whatItem, windowItem, storeItem})
      item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui_->tblConflicts->setItem(row, 1, windowItem);
    ui_->tblConflicts->setItem(row, 2, storeItem);
    auto* choice = new QComboBox(ui_->tblConflicts);
    choice->setObjectName(QStringLiteral("cbChoice%1").arg(row));
    choice->addItem(texts.windowSide.toLower());
    choice->addItem(texts.storeSide.toLower());
    // Starts from the choice in the merge, so what KeepChoices carried over from an earlier round
    // is shown again.
    choice->setCurrentIndex(conflict.choice == ConfigMerge::Side::Store ? kStoreChoice : kWindowChoice);
    // A box inside a table cell has no label of its own; this tells a screen reader which conflict
    // it settles.
    choice->setAccessibleName(QStringLiteral("Оставить: %1").arg(what));
    // The choice at the top of its row, at its own height, however tall the row's texts make it.
    auto* cell = new QWidget(ui_->tblConflicts);
    auto* cellLayout = new QVBoxLayout(cell);
    cellLayout->setContentsMargins(2, 2, 2, 2);
    cellLayout->addWidget(choice);
    cellLayout->addStretch();
    // The table owns the cell, and the cell's layout has made the combo box its child, so both go
    // with the table.
    ui_->tblConflicts->setCellWidget(row, 3, cell);
    // Added in row order: accept relies on choices_[i] belonging to conflicts[i].
    choices_.push_back(choice);
  }
  QHeaderView* header = ui_->tblConflicts->horizontalHeader();
  header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  header->setSectionResizeMode(2, QHeaderView::Stretch);
  header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
  // Each row as tall as its texts at the columns' widths, whenever they change.
  connect(header, &QHeaderView::sectionResized, ui_->tblConflicts, &QTableWidget::resizeRowsToContents);
  // The connection above answers only later changes of width; this call fits the rows to the
  // present ones.
  ui_->tblConflicts->resizeRowsToContents();
  ui_->labConflicts->setVisible(!conflicts.empty());
  ui_->tblConflicts->setVisible(!conflicts.empty());
  // With conflicts, the table and the lists share spare height equally; without them the lists get
  // it all.
  if (!conflicts.empty()) ui_->dialogLayout->setStretchFactor(ui_->tblConflicts, 1);
  ui_->dialogLayout->setStretchFactor(ui_->changesLayout, 1);

  // Room for the lists and a few conflicts at once.
  setMinimumSize(minimumSizeHint().expandedTo(QSize(640, 480)));
  // expandedTo takes the larger of each dimension: with conflicts, a size of 700 by 700 becomes
  // 820 by 700.
  resize(size().expandedTo(QSize(820, conflicts.empty() ? 520 : 640)));

  connect(ui_->btnMerge, &QPushButton::clicked, this, &TMergeDlg::accept);
  connect(ui_->btnDiscard, &QPushButton::clicked, this, &TMergeDlg::Discard);
  // reject sets no answer, so Answer() returns the value answer_ started with.
  connect(ui_->btnCancel, &QPushButton::clicked, this, &TMergeDlg::reject);
}

// Needs the complete Ui::TMergeDlg, which only the generated header included above provides.
TMergeDlg::~TMergeDlg() = default;

void TMergeDlg::Fill(QTreeWidget& tree, const std::vector<ConfigMerge::Change>& changes, const QString& none) {
  for (const ConfigMerge::Change& change : changes) {
    auto* item = new QTreeWidgetItem(&tree, {QString::fromUtf8(ChangeTitleUtf8(change.words))});
    for (const FieldLine& line : change.words.lines) {
      new QTreeWidgetItem(item, {QString::fromUtf8(FieldLineUtf8(line))});
    }
    if (change.by) new QTreeWidgetItem(item, {QStringLiteral("изменил: %1").arg(ByText(change.by))});
    item->setToolTip(0, item->text(0));
  }
  // A line of its own tells the reader that the list is empty on purpose.
  if (changes.empty()) new QTreeWidgetItem(&tree, {none});
  tree.expandAll();
  // Each line whole: the list scrolls sideways rather than cut a value short.
  tree.setTextElideMode(Qt::ElideNone);
  tree.header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree.header()->setStretchLastSection(false);
}

void TMergeDlg::Discard() {
  const auto answer = MessageBox::show(this, QMessageBox::Question, windowTitle(),
                                       QStringLiteral("Отбросить изменения, сделанные в окне, и загрузить конфигурацию "
                                                      "из хранилища? Ваши изменения будут потеряны."),
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer != QMessageBox::Yes) return;
  // Set before done() ends the modal loop. Closing as rejected bypasses accept, so the combo boxes
  // are not written back.
  answer_ = MergeAnswer::Discard;
  QDialog::done(QDialog::Rejected);
}

// Overrides the dialog's own accept, so the choices are stored whichever way the dialog is
// accepted. A row the user left alone gives back the side it started with.
void TMergeDlg::accept() {
  auto& conflicts = merge_.Conflicts();
  for (std::size_t i = 0; i < choices_.size(); ++i) {
    conflicts[i].choice =
        choices_[i]->currentIndex() == kStoreChoice ? ConfigMerge::Side::Store : ConfigMerge::Side::Window;
  }
  answer_ = MergeAnswer::Merge;
  // The base class is named because a plain accept() would call this method again.
  QDialog::accept();
}

MergeAnswer ResolveConfigMerge(QWidget* parent, ConfigMerge& merge, const MergeTexts& texts) {
  TMergeDlg dialog(merge, texts, parent);
  dialog.exec();
  // Read from the dialog rather than from exec(), whose result is the same for cancelling and
  // discarding.
  return dialog.Answer();
}
