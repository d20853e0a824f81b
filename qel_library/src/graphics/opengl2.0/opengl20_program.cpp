/*
 * Wraps a linked GL program built from one vertex and one fragment shader. The constructor checks
 * both shaders, attaches and links them, and keeps the linker log. On success it records the
 * attribute location of each semantic and the sampler uniforms, then takes a reference to each
 * shader, which the destructor releases. Uniform locations by name are looked up on demand and
 * remembered in a small table, matched first by buffer identity and then by bytes.
 */
#include "graphics/opengl2.0/opengl20_program.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "graphics/opengl2.0/gl_check.h"
#include "graphics/opengl2.0/gl_enums.h"
#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

static const char* const FILE_TEXT = "qel_library/src/graphics/opengl2.0/opengl20_program";
static const GLint MAX_UNIFORM_NAME = 4000;
static const size_t MAX_KNOWN_UNIFORMS = 256;

OpenGL20Program::OpenGL20Program(Shader* vertexShader_, Shader* pixelShader_)
    : handle(0), vertexShader(nullptr), pixelShader(nullptr), samplerCount(0) {
    for (GLint& location : attribLocations)
        location = -1;
    for (GLint& location : samplerLocations)
        location = -1;
    if (!vertexShader_)
        throw Exception("vertexShader was NULL");
    if (!pixelShader_)
        throw Exception("pixelShader was NULL");
    if (vertexShader_->getType() != GL_VERTEX_SHADER)
        throw Exception("Vertex shader not valid");
    if (pixelShader_->getType() != GL_FRAGMENT_SHADER)
        throw Exception("Fragment shader given not valid");

    handle = glCreateProgram();
    try {
        glAttachShader(handle, vertexShader_->getHandle());
        checkGLError("OpenGL20Program", FILE_TEXT, __LINE__);
        glAttachShader(handle, pixelShader_->getHandle());
        checkGLError("OpenGL20Program", FILE_TEXT, __LINE__);
        glLinkProgram(handle);
        checkGLError("OpenGL20Program", FILE_TEXT, __LINE__);

        // The log is read before the link status so that a failed link can put it into the
        // exception text; it also stays available after a successful link.
        infoLog = readInfoLog(handle, glGetProgramiv, glGetProgramInfoLog,
                              "Out of memory when allocating memory for program log");
        GLint linked = GL_FALSE;
        glGetProgramiv(handle, GL_LINK_STATUS, &linked);
        checkGLError("OpenGL20Program", FILE_TEXT, __LINE__);
        if (linked == GL_FALSE)
            throw Exception("Program link error: " + infoLog);
        extractAttribLocations();
        checkGLError("OpenGL20Program", FILE_TEXT, __LINE__);
    } catch (...) {
        // The program never exists, so nobody else could delete the name;
        // the shaders stay with their owner.
        glDeleteProgram(handle);
        throw;
    }
    // References are taken only after every step has succeeded. A constructor that throws runs no
    // destructor, so references taken earlier would never be released.
    vertexShader = vertexShader_;
    pixelShader = pixelShader_;
    vertexShader->addRef();
    pixelShader->addRef();
}

void OpenGL20Program::extractAttribLocations() {
    for (unsigned semantic = 0; semantic < (unsigned)MAX_SEMANTICS; semantic++) {
        const char* name = attributeNameOf(semantic);
        // A semantic without an attribute name gets -1, and so does one whose name the program
        // does not use.
        attribLocations[semantic] = name ? glGetAttribLocation(handle, name) : -1;
    }
    checkGLError("extractAttribLocations", FILE_TEXT, __LINE__);

    GLint uniformCount = 0, maxNameLength = 0;
    glGetProgramiv(handle, GL_ACTIVE_UNIFORMS, &uniformCount);
    glGetProgramiv(handle, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxNameLength);
    // The reported maximum counts the terminating null, so every active name fits the fixed buffer
    // once this check passes.
    if (maxNameLength > MAX_UNIFORM_NAME)
        throw Exception("Uniform name too long!");

    samplerCount = 0;
    char name[MAX_UNIFORM_NAME];
    for (GLint i = 0; i < uniformCount; i++) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = 0;
        glGetActiveUniform(handle, (GLuint)i, MAX_UNIFORM_NAME, &length, &size, &type, name);
        // Only sampler uniforms are recorded, in the GL's active-uniform order. Their position in
        // samplerLocations is the index getSamplerLocation takes.
        if (!isSamplerType(type))
            continue;
        // samplerLocations has one entry per texture unit the context hands out.
        if (samplerCount == MAX_SAMPLERS)
            throw Exception("Program has more than 16 sampler uniforms");
        samplerLocations[samplerCount++] = glGetUniformLocation(handle, name);
    }
    checkGLError("extractAttribLocations", FILE_TEXT, __LINE__);
}

OpenGL20Program::~OpenGL20Program() {
    // A pending error is reported before deletion, so it is not blamed on glDeleteProgram.
    reportGLError("~OpenGL20Program", FILE_TEXT, __LINE__);
    glDeleteProgram(handle);
    vertexShader->release();
    pixelShader->release();
    reportGLError("~OpenGL20Program", FILE_TEXT, __LINE__);
}

String OpenGL20Program::getClassName() const { return "Program (OpenGL20Program)"; }

GLuint OpenGL20Program::getHandle() const { return handle; }

GLint OpenGL20Program::getUniformLocation(String name) {
    GLint location = findUniformLocation(name);
    checkGLError("getUniformLocation", FILE_TEXT, __LINE__);
    return location;
}

GLint OpenGL20Program::findUniformLocation(const String& name) {
    // The caller's own String again (a name kept for every frame) is found
    // by its buffer, another one with the same text by its bytes.
    const char* text = name.getCharString();
    // This pass compares pointers, not text, so the same String passed every frame is found
    // without reading its bytes.
    for (const UniformName& known : uniformNames)
        if (known.name.getCharString() == text)
            return known.location;
    const unsigned length = name.getLength();
    for (const UniformName& known : uniformNames)
        if (known.name.getLength() == length && std::memcmp(known.name.getCharString(), text, length) == 0)
            return known.location;
    // This is reached only for a name not seen before. The result is kept even when it is -1, so a
    // missing name is not asked of the GL again while the table has room.
    GLint location = glGetUniformLocation(handle, text);
    // Bounded, so a caller making up names cannot grow it without end.
    if (uniformNames.size() < MAX_KNOWN_UNIFORMS)
        uniformNames.push_back(UniformName{name, location});
    return location;
}

GLint OpenGL20Program::getAttribLocation(Semantic semantic) const {
    // The unsigned cast puts a negative value out of range as well as one at or past
    // MAX_SEMANTICS, so both yield -1.
    return (unsigned)semantic < (unsigned)MAX_SEMANTICS ? attribLocations[semantic] : -1;
}

String OpenGL20Program::getInfoLog() const { return infoLog; }

unsigned OpenGL20Program::getSamplerCount() const { return samplerCount; }

// The index must be below getSamplerCount(); entries past it hold -1.
GLint OpenGL20Program::getSamplerLocation(unsigned index) const { return samplerLocations[index]; }

} // namespace QELImpl
