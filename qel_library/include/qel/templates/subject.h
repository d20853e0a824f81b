#ifndef QEL_TEMPLATES_SUBJECT_H
#define QEL_TEMPLATES_SUBJECT_H

#include "qel/templates/array.h"

namespace QEL {

class Subject;

class Observer {
public:
    virtual ~Observer() {}
    virtual void updateObserver(Subject* subject) = 0;
};

// Observers are borrowed; attaching twice gives two notifications.
class Subject {
public:
    virtual ~Subject() {}
    virtual void attach(Observer* observer);
    virtual void detach(Observer* observer);
    virtual void notify();

protected:
    Array<Observer*> observers;
};

} // namespace QEL

#endif
