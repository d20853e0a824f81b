/*
 * A controller that returns one stored value for every time; setValue changes what later samples
 * return.
 */
#ifndef QEL_ASSETS_CONSTANT_CONTROLLER_H
#define QEL_ASSETS_CONSTANT_CONTROLLER_H

#include "qel/assets/controller.h"

namespace QEL {

class ConstantController : public Controller {
public:
    static ConstantController* create(float value);
    String getClassName() const override;
    float sample(float time) override;
    void setValue(float value);

private:
    explicit ConstantController(float value);
    float value;
};

} // namespace QEL

#endif
