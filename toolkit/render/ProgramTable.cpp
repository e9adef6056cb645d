/*
 * Builds the rows of a program table and loads them. Each row's stage kind picks the loader that
 * joins its files and registers the program under the row's name; the program, and for slot
 * targets the name, are then written wherever the row's target points. Duplicate targets are
 * caught once, when the table is made, by comparing every pair of rows. refreshPrograms later
 * takes each slot's program from the registry again by its stored name.
 */
#include "toolkit/render/ProgramTable.hpp"

namespace FW {

ProgramRow ProgramRow::vertexFragment(ProgramTarget into, const std::string& name, const ShaderFiles& vertex,
                                      const ShaderFiles& fragment)
{
    // Stages a row does not use get empty file lists; the last brace is computeFiles, which the
    // compute factory fills instead of the others.
    return ProgramRow{into, name, Stages_VertexFragment, vertex, {}, {}, fragment, {}};
}

ProgramRow ProgramRow::tessellation(ProgramTarget into, const std::string& name, const ShaderFiles& vertex,
                                    const ShaderFiles& control, const ShaderFiles& evaluation,
                                    const ShaderFiles& fragment)
{
    return ProgramRow{into, name, Stages_Tessellation, vertex, control, evaluation, fragment, {}};
}

ProgramRow ProgramRow::compute(ProgramTarget into, const std::string& name, const ShaderFiles& files)
{
    return ProgramRow{into, name, Stages_Compute, {}, {}, {}, {}, files};
}

void checkProgramTargets(const ProgramRow* rows, std::size_t count)
{
    // Each pair is compared once, with j below i, so three rows make three comparisons. Rows with
    // no program target are skipped, so any number of name-only rows may share null.
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (rows[i].into.program && rows[i].into.program == rows[j].into.program)
                fail("The program table keeps \"%s\" and \"%s\" in one place", rows[j].name.c_str(),
                     rows[i].name.c_str());
}

GLContext::Program* loadProgramRow(GLContext* gl, const ProgramRow& row)
{
    GLContext::Program* p = nullptr;
    switch (row.stages) {
    case ProgramRow::Stages_VertexFragment:
        p = loadProgram(gl, row.vertex, row.fragment, row.name);
        break;
    case ProgramRow::Stages_Tessellation:
        p = loadTessellationProgram(gl, row.vertex, row.control, row.evaluation, row.fragment, row.name);
        break;
    case ProgramRow::Stages_Compute:
        p = loadComputeProgram(gl, row.computeFiles, row.name);
        break;
    }
    // Only a slot target has a name pointer; a member target leaves it null, so only slots learn
    // the row's name.
    if (row.into.name)
        *row.into.name = row.name;
    if (row.into.program)
        *row.into.program = p;
    return p;
}

void refreshPrograms(GLContext* gl, ProgramEntry* entries, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        entries[i].program = gl->getProgram(entries[i].name.c_str());
}

} // namespace FW
