#pragma once
// A class's GL programs written as one table: a row a program, saying where the owner keeps
// it (a slot of its array or a member, or nowhere when the owner looks it up by name), the
// name it is registered under and the files of each of its stages (ProgramLoader.hpp joins
// them). The rows are built in table order.
//
//     enum ProgramSlot { Program_Draw, Program_Move, Program_Count };
//     ProgramEntry programs[Program_Count];
//     GLContext::Program* blurProgram;
//     ...
//     const auto table = programTable<Program_Count + 1>(
//         ProgramRow::vertexFragment(programs[Program_Draw], "draw", {"a_vert.glsl"}, {"lib.glsl", "a_frag.glsl"}),
//         ProgramRow::compute(programs[Program_Move], "move", {"move_cs.glsl"}),
//         ProgramRow::vertexFragment(blurProgram, "blur", {"quad_vert.glsl"}, {"blur_frag.glsl"}));
//     loadPrograms(gl, table);
//
// programTable<Count> does not compile unless it is given Count rows, Count being what the
// owner declares: its slot count, plus the programs it keeps as members. A class whose
// programs are looked up by name writes nullptr where the row would keep it.
#include "toolkit/render/ProgramLoader.hpp"
#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace FW {

// A program as an owner with slots keeps it: the name it is registered under and the
// program built under that name (the registry's: a class that registers a program of the
// same name frees this one, so an owner may have to take it again by the name).
struct ProgramEntry {
    std::string name;
    GLContext::Program* program = nullptr;
};

// Where a row's program goes: an owner's slot (its name is set too), a member, or nowhere.
struct ProgramTarget {
    ProgramTarget(ProgramEntry& entry) : program(&entry.program), name(&entry.name) {}
    ProgramTarget(GLContext::Program*& member) : program(&member) {}
    ProgramTarget(std::nullptr_t) {}
    GLContext::Program** program = nullptr;
    std::string* name = nullptr;
};

struct ProgramRow {
    enum Stages { Stages_VertexFragment, Stages_Tessellation, Stages_Compute };

    ProgramTarget into;
    std::string name;
    Stages stages;
    ShaderFiles vertex, control, evaluation, fragment, computeFiles;

    static ProgramRow vertexFragment(ProgramTarget into, const std::string& name, const ShaderFiles& vertex,
                                     const ShaderFiles& fragment);
    static ProgramRow tessellation(ProgramTarget into, const std::string& name, const ShaderFiles& vertex,
                                   const ShaderFiles& control, const ShaderFiles& evaluation,
                                   const ShaderFiles& fragment);
    static ProgramRow compute(ProgramTarget into, const std::string& name, const ShaderFiles& files);
};

// Stops the program when two rows keep their programs in one place: one of the owner's
// programs would then have no row.
void checkProgramTargets(const ProgramRow* rows, std::size_t count);

template <std::size_t Count, class... Rows>
std::array<ProgramRow, Count> programTable(Rows&&... rows)
{
    static_assert(sizeof...(Rows) == Count, "a program table has one row for each program its owner declares");
    std::array<ProgramRow, Count> table = {{ProgramRow(std::forward<Rows>(rows))...}};
    checkProgramTargets(table.data(), Count);
    return table;
}

// Builds the row's program with its loader, registers it under the row's name and keeps it
// where the row says; returns it. A program that does not build ends the process.
GLContext::Program* loadProgramRow(GLContext* gl, const ProgramRow& row);

// Every row, in table order.
template <std::size_t Count>
void loadPrograms(GLContext* gl, const std::array<ProgramRow, Count>& table)
{
    for (const ProgramRow& row : table)
        loadProgramRow(gl, row);
}

// Each entry's program taken from the registry again by its name (null when none is there).
void refreshPrograms(GLContext* gl, ProgramEntry* entries, std::size_t count);

} // namespace FW
