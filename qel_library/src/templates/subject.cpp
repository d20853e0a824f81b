#include "qel/templates/subject.h"

namespace QEL {

void Subject::attach(Observer* observer) { observers.add(observer); }

void Subject::detach(Observer* observer) { observers.remove(observer); }

// The size is read again after each call, so an observer may detach itself.
void Subject::notify() {
    for (unsigned i = 0; i < observers.getSize(); i++)
        observers[i]->updateObserver(this);
}

} // namespace QEL
