#ifndef QELIMPL_OPENGL20_VERTEX_DECLARATION_H
#define QELIMPL_OPENGL20_VERTEX_DECLARATION_H

#include "qel/graphics/vertex_declaration.h"

namespace QELImpl {

// A validated copy of 1 to 16 vertex elements (semantic below 32, an
// accepted component type, at most 4 components, stream below 16); the
// first failing element stops construction before anything is allocated.
class OpenGL20VertexDeclaration : public QEL::VertexDeclaration {
public:
    OpenGL20VertexDeclaration(QEL::VertexElement* elements, unsigned count);
    ~OpenGL20VertexDeclaration() override;

    QEL::String getClassName() const override;
    unsigned getElementCount() const override;
    QEL::VertexElement& getElement(int index) override;

private:
    QEL::VertexElement* elements;
    unsigned count;
};

} // namespace QELImpl

#endif
