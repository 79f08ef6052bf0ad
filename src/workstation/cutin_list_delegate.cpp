// Cut-in manager list entries in the kinds' colours.
#include "workstation/cutin_list_delegate.h"

#include <QPainter>

#include "workstation/layout_looks.h"

// Paints a list entry completely by itself, without the base class painting, so the kind's colour
// also holds for selected text.
void CutinListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  const QColor background =
      selected ? QColor(Qt::white) : option.palette.color(QPalette::Base);
  bool ok = false;
  int kind = index.data(kKindRole).toInt(&ok);
  if (!ok) kind = 1;  // an entry without a flag is drawn as kind 1
  // The view shares this painter between entries; save and restore keep the font and pen from
  // leaking into the next one.
  painter->save();
  painter->fillRect(option.rect, background);
  painter->setFont(option.font);
  painter->setPen(CutinKindColour(kind));
  const QRect text = option.rect.adjusted(kTextIndent, 0, 0, 0);
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
  painter->restore();
}

// Width comes from the base class, height is fixed at 16 pixels.
QSize CutinListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight);
}
