// Draws the entries of the cut-in manager list: white behind a selected entry, the list's own
// background otherwise, and the entry's text in the colour of its flag's kind.
#pragma once

#include <QStyledItemDelegate>

class CutinListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // The item data role holding an entry's kind (1 to 4).
  static constexpr int kKindRole = Qt::UserRole;
  static constexpr int kItemHeight = 16;
  static constexpr int kTextIndent = 2;

  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
