// List<T>, ListIteror<T>, Node<T>: the doubly linked list of element pointers used throughout.
//
// T is a pointer type (List<Shape*>). A list starts with an empty head node; element nodes follow
// it, the first node's prev is the head and the last node's next is null. An owning list (the
// default) deletes its elements when they are removed with deletion, when it is cleared and when
// it is destroyed; a non-owning list never deletes them.
#pragma once

#include <cstddef>
#include <type_traits>

template <class T>
struct Node {
  T data{};
  Node* prev = nullptr;
  Node* next = nullptr;
};

template <class T>
class ListIteror;

template <class T>
class List {
  static_assert(std::is_pointer_v<T>, "List holds element pointers: use List<Shape*>");

 public:
  explicit List(bool ownsElements = true) : owns_(ownsElements) {}
  ~List() { Clear(); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  bool OwnsElements() const { return owns_; }
  std::size_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }

  Node<T>* Head() { return &head_; }
  const Node<T>* Head() const { return &head_; }
  Node<T>* FirstNode() const { return head_.next; }
  Node<T>* LastNode() const { return tail_; }
  // Element of the first or last node; null when the list is empty.
  T First() const { return head_.next ? head_.next->data : nullptr; }
  T Last() const { return tail_ ? tail_->data : nullptr; }

  // Puts a new node directly after `node` (the head or a node of this list); returns it.
  Node<T>* InsertAfter(Node<T>* node, T item) {
    Node<T>* n = new Node<T>;
    n->data = item;
    n->prev = node;
    n->next = node->next;
    if (node->next)
      node->next->prev = n;
    else
      tail_ = n;
    node->next = n;
    ++count_;
    return n;
  }
  Node<T>* Append(T item) { return InsertAfter(tail_ ? tail_ : &head_, item); }
  Node<T>* Prepend(T item) { return InsertAfter(&head_, item); }

  // Removes `node` (never the head) and hands its element back without deleting it.
  T Unlink(Node<T>* node) {
    T item = node->data;
    node->prev->next = node->next;
    if (node->next)
      node->next->prev = node->prev;
    else
      tail_ = (node->prev == &head_) ? nullptr : node->prev;
    delete node;
    --count_;
    return item;
  }
  // Removes `node` (never the head) and deletes its element when the list owns it.
  void Delete(Node<T>* node) { DeleteElement(Unlink(node)); }

  // The node holding `item`, or null.
  Node<T>* Find(const std::remove_pointer_t<T>* item) const {
    for (Node<T>* n = head_.next; n; n = n->next)
      if (n->data == item) return n;
    return nullptr;
  }
  bool Contains(const std::remove_pointer_t<T>* item) const { return Find(item) != nullptr; }
  // Takes `item` out of the list without deleting it; false when it is not in the list.
  bool Detach(const std::remove_pointer_t<T>* item) {
    Node<T>* n = Find(item);
    if (!n) return false;
    Unlink(n);
    return true;
  }
  // Takes `item` out of the list and deletes it when owning; false when it is not in the list.
  bool Remove(const std::remove_pointer_t<T>* item) {
    Node<T>* n = Find(item);
    if (!n) return false;
    Delete(n);
    return true;
  }

  // Removes every node; deletes every element when the list owns them.
  void Clear() {
    while (head_.next) Delete(head_.next);
  }
  // Removes every node without deleting any element (they now belong to the caller).
  void DetachAll() {
    while (head_.next) Unlink(head_.next);
  }

  // Range-for over the elements: for (Shape* s : list). Do not remove nodes while iterating.
  class iterator {
   public:
    explicit iterator(Node<T>* n) : n_(n) {}
    T operator*() const { return n_->data; }
    iterator& operator++() {
      n_ = n_->next;
      return *this;
    }
    bool operator==(const iterator& o) const { return n_ == o.n_; }
    bool operator!=(const iterator& o) const { return n_ != o.n_; }

   private:
    Node<T>* n_;
  };
  iterator begin() const { return iterator(head_.next); }
  iterator end() const { return iterator(nullptr); }

 private:
  void DeleteElement(T item) {
    if (owns_) delete item;
  }

  Node<T> head_;
  Node<T>* tail_ = nullptr;
  std::size_t count_ = 0;
  bool owns_;
};

// A cursor over a List. It stands on the head or on one node of its list.
template <class T>
class ListIteror {
 public:
  explicit ListIteror(List<T>& list) : list_(&list), current_(list.Head()) {}

  List<T>& Owner() const { return *list_; }

  // Back to the head.
  void Reset() { current_ = list_->Head(); }
  bool AtHead() const { return current_ == list_->Head(); }
  // True on the last node (or on the head of an empty list).
  bool AtLast() const { return current_->next == nullptr; }
  Node<T>* CurrentNode() const { return current_; }
  // Element under the cursor; null on the head.
  T Current() const { return AtHead() ? nullptr : current_->data; }
  // Element after the cursor without moving; null at the end.
  T PeekNext() const { return current_->next ? current_->next->data : nullptr; }

  // Moves onto the first node and returns its element; null (cursor on the head) when empty.
  T First() {
    Reset();
    return Next();
  }
  // Moves onto the last node and returns its element; null (cursor on the head) when empty.
  T Last() {
    current_ = list_->LastNode() ? list_->LastNode() : list_->Head();
    return Current();
  }
  // Moves onto the next node and returns its element; at the end returns null and stays.
  T Next() {
    if (!current_->next) return nullptr;
    current_ = current_->next;
    return current_->data;
  }
  // Moves onto the previous node (the head included) and returns its element; null on the head.
  T Previous() {
    if (current_->prev) current_ = current_->prev;
    return Current();
  }
  // Moves onto `node` when it belongs to this list; false (cursor unchanged) otherwise.
  bool MoveTo(const Node<T>* node) {
    if (node == list_->Head()) {
      Reset();
      return true;
    }
    for (Node<T>* n = list_->FirstNode(); n; n = n->next)
      if (n == node) {
        current_ = n;
        return true;
      }
    return false;
  }
  // Moves onto the node holding `item`; false (cursor unchanged) when it is not in the list.
  bool MoveToElement(const std::remove_pointer_t<T>* item) {
    Node<T>* n = list_->Find(item);
    if (!n) return false;
    current_ = n;
    return true;
  }

  // Puts a new node directly after the cursor; when the cursor stands on the head it moves onto
  // the new node. Returns the new node.
  Node<T>* Insert(T item) {
    Node<T>* n = list_->InsertAfter(current_, item);
    if (current_ == list_->Head()) current_ = n;
    return n;
  }
  // Removes the node after the cursor and deletes its element (when the list owns it);
  // false when the cursor is on the last node.
  bool RemoveNext() {
    if (!current_->next) return false;
    list_->Delete(current_->next);
    return true;
  }
  // Removes the node after the cursor and hands its element back; null when there is none.
  T DetachNext() {
    if (!current_->next) return nullptr;
    return list_->Unlink(current_->next);
  }
  // Removes the node under the cursor (deleting its element when owning) and steps back onto
  // the previous node; false on the head.
  bool RemoveCurrent() {
    if (AtHead()) return false;
    Node<T>* n = current_;
    current_ = n->prev;
    list_->Delete(n);
    return true;
  }
  // Like RemoveCurrent, but hands the element back; null on the head.
  T DetachCurrent() {
    if (AtHead()) return nullptr;
    Node<T>* n = current_;
    current_ = n->prev;
    return list_->Unlink(n);
  }
  // Removes every node of the list, deleting the elements when owning; cursor on the head.
  void Clear() {
    list_->Clear();
    Reset();
  }

 private:
  List<T>* list_;
  Node<T>* current_;
};
