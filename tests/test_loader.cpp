// Program loaders: files joined end to end, the pending error of a missing file, the
// registry replacing a rebuilt program, and the fatal stop of a program that fails; and the
// program table, which keeps each program where its row says.
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace FW;

namespace {

// Opens a window with a GL context, writes shader sources into a temporary folder and drives the
// program loaders and the program table against it. Passing tests check three things: the registry
// through gl->getProgram, the pending error through getError, and the GL objects through
// glGetProgramiv and glIsProgram. Failing builds end the process, so they run inside EXPECT_EXIT
// blocks. Each of these blocks first points stdout at stderr with dup2(2, 1), because the loader
// prints its messages to stdout and the death-test matcher reads only stderr.
class LoaderTest : public vtest::GLTest {
protected:
    // The order matters: the death-test style is set before openWindow creates any GL state, and
    // clearError runs last so that nothing left over from opening the window counts as a pending
    // error in the test.
    void SetUp() override
    {
        vtest::useThreadsafeDeathTests();
        // Stops the test before any write if the temporary folder could not be made, since write
        // and file build their paths from dir.path.
        ASSERT_FALSE(dir.path.empty());
        openWindow();
        clearError();
    }
    // Writes text exactly as given (no line end added) and returns the path.
    std::string write(const std::string& name, const std::string& text) { return dir.write(name, text); }
    // Rewrites v.glsl on each call with a vertex shader whose only input is at location 0, so it
    // links with any fragment shader that reads no varyings.
    std::string vertexFile()
    {
        return write("v.glsl", "layout(location = 0) in vec4 posAttrib;\nvoid main() { gl_Position = posAttrib; }\n");
    }
    std::string fragmentFile()
    {
        return write("f.glsl", "layout(location = 0) out vec4 o;\nvoid main() { o = vec4(1.0); }\n");
    }

    // Every path written or named in a test lives under this folder; a second write under the same
    // name replaces the file's contents.
    vtest::TempDir dir{"loader"};
};

TEST_F(LoaderTest, ReadSourceFileReturnsTheWholeFileUpToAZeroByte)
{
    EXPECT_EQ(readSourceFile(write("a.txt", "line one\nline two")).str(), "line one\nline two");
    EXPECT_EQ(readSourceFile(write("empty.txt", "")).str(), "");
    // The string is built with length 12, so the NUL is really in the file; the reader stops there
    // and returns "before".
    EXPECT_EQ(readSourceFile(write("zero.txt", std::string("before\0after", 12))).str(), "before");
    EXPECT_EQ(getError(), nullptr);
}

TEST_F(LoaderTest, ReadSourceFileOfAMissingFileIsEmptyWithAPendingError)
{
    // file only forms the path and creates nothing, so the open fails.
    std::string path = dir.file("nope.glsl");
    EXPECT_EQ(readSourceFile(path).str(), "");
    ASSERT_NE(getError(), nullptr);
    EXPECT_EQ(std::string(getError()), "Cannot open file '" + path + "' for reading!");
    // The error stays pending until cleared; clearing it ends the test with none left.
    clearError();
}

TEST_F(LoaderTest, StageFilesAreJoinedWithNothingBetweenThem)
{
    // "1." at the end of one file and "0" at the start of the next form the number 1.0;
    // anything inserted between them would break the statement.
    std::string a = write("a.glsl", "layout(location = 0) out vec4 o;\nvoid main() { o = vec4(0.25, 0.5, 0.75, 1.");
    std::string b = write("b.glsl", "0); }\n");
    // The vertex list has one file and the fragment list has two, read in order and joined into
    // one source.
    GLContext::Program* p = loadProgram(gl, ShaderFiles{vertexFile()}, ShaderFiles{a, b}, "joined");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gl->getProgram("joined"), p);
    EXPECT_EQ(getError(), nullptr);
}

TEST_F(LoaderTest, AFileWithoutAFinalLineEndRunsIntoTheNext)
{
    // The comment on the last line of the first file swallows the first line of the second.
    std::string a = write("a.glsl", "layout(location = 0) out vec4 o;\n// the end");
    std::string b = write("b.glsl", "void main() { o = vec4(1.0); }\n");
    std::string v = vertexFile();
    // The block runs in a child process. A build that fails exits with code 1, and the matcher
    // sees the lines printed from the point of the dup2 on.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadProgram(gl, ShaderFiles{v}, ShaderFiles{a, b}, "run_on");
        },
        ::testing::ExitedWithCode(1), "Could not compile shader run_on:");
}

TEST_F(LoaderTest, AnEmptyListFailsToBuild)
{
    std::string f = fragmentFile();
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadProgram(gl, ShaderFiles{}, ShaderFiles{f}, "no_vertex");
        },
        ::testing::ExitedWithCode(1), "Could not compile shader no_vertex:.*Fatal, need a shader to draw!");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadComputeProgram(gl, ShaderFiles{}, "no_compute");
        },
        ::testing::ExitedWithCode(1), "Could not compile shader no_compute:.*Fatal, need a shader to draw!");
}

TEST_F(LoaderTest, AMissingFileContributesNothingAndLeavesThePendingError)
{
    std::string missing = dir.file("missing.glsl");
    // The missing second vertex file adds no text, so the program still builds from the first. The
    // failed read stays behind as a pending error rather than stopping the program.
    GLContext::Program* p = loadProgram(gl, ShaderFiles{vertexFile(), missing}, ShaderFiles{fragmentFile()}, "partial");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(getError(), nullptr);
    EXPECT_EQ(std::string(getError()), "Cannot open file '" + missing + "' for reading!");
    clearError();
}

TEST_F(LoaderTest, BuildingTwiceUnderOneNameLeavesOneProgramAndDeletesTheOld)
{
    // Other programs may already be registered, so the count is compared with this starting value.
    int before = gl->getNumPrograms();
    GLContext::Program* first = loadProgram(gl, vertexFile(), fragmentFile(), "twice");
    // The handle is read now, because the second load under the same name may free this Program
    // object.
    GLuint firstHandle = first->getHandle();
    EXPECT_EQ(gl->getNumPrograms(), before + 1);
    glUseProgram(0);   // a program in use would only be flagged for deletion
    GLContext::Program* second = loadProgram(gl, vertexFile(), fragmentFile(), "twice");
    EXPECT_EQ(gl->getNumPrograms(), before + 1);
    EXPECT_EQ(gl->getProgram("twice"), second);
    EXPECT_NE(second->getHandle(), firstHandle);
    // GL_FALSE shows that the old GL program was deleted, not merely dropped from the registry.
    EXPECT_EQ(glIsProgram(firstHandle), GL_FALSE);
    EXPECT_EQ(glIsProgram(second->getHandle()), GL_TRUE);
}

TEST_F(LoaderTest, ASyntaxErrorEndsTheProgramWithBothMessages)
{
    // The missing semicolon after vec4(1.0) makes the fragment stage fail to compile.
    std::string bad = write("bad.glsl", "layout(location = 0) out vec4 o;\nvoid main() { o = vec4(1.0) }\n");
    std::string v = vertexFile();
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadProgram(gl, v, bad, "broken_program");
        },
        ::testing::ExitedWithCode(1),
        "Could not compile shader broken_program:\nglCompileShader\\(GL_FRAGMENT_SHADER\\) failed!.*"
        "Fatal, need a shader to draw!");
}

TEST_F(LoaderTest, AMissingStageFileIsNamedBeforeTheFatalMessage)
{
    std::string v = vertexFile();
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadProgram(gl, v, std::string("shaders/no/such_fragment.glsl"), "missing_stage");
        },
        ::testing::ExitedWithCode(1),
        "Could not compile shader missing_stage:.*"
        "Cannot open file 'shaders/no/such_fragment.glsl' for reading!\n"
        "Fatal, need a shader to draw!");
}

TEST_F(LoaderTest, ALinkErrorIsFatalToo)
{
    // Compiles, but the fragment stage reads a varying no vertex stage writes.
    std::string f = write("f.glsl", "in vec3 nowhere;\nlayout(location = 0) out vec4 o;\n"
                                    "void main() { o = vec4(nowhere, 1.0); }\n");
    // Replaces the fixture's v.glsl with a vertex shader that declares no output matching nowhere.
    std::string v = write("v.glsl", "void main() { gl_Position = vec4(0.0); }\n");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadProgram(gl, v, f, "unlinked");
        },
        ::testing::ExitedWithCode(1), "Could not compile shader unlinked:\nglLinkProgram\\(\\) failed!.*"
                                      "Fatal, need a shader to draw!");
}

TEST_F(LoaderTest, EveryFormBuildsItsStages)
{
    std::string v = vertexFile();
    std::string f = fragmentFile();
    // c.glsl holds only the work-group size and c2.glsl holds main; only their join is a complete
    // compute shader.
    std::string c = write("c.glsl", "layout(local_size_x = 64) in;\n");
    std::string c2 = write("c2.glsl", "layout(std430, binding = 0) buffer B { float v[]; };\n"
                                      "void main() { v[gl_GlobalInvocationID.x] = 1.0; }\n");
    std::string tcs = write("tcs.glsl", "layout(vertices = 3) out;\nvoid main() {\n"
                                        "  gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
                                        "  gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0;\n"
                                        "  gl_TessLevelOuter[2] = 1.0; gl_TessLevelInner[0] = 1.0; }\n");
    std::string tes = write("tes.glsl", "layout(triangles) in;\nvoid main() {\n"
                                        "  gl_Position = gl_TessCoord.x * gl_in[0].gl_Position +\n"
                                        "    gl_TessCoord.y * gl_in[1].gl_Position + gl_TessCoord.z * gl_in[2].gl_Position; }\n");
    // The geometry source declares no layout. The checks below show that the geometry form
    // supplies points in, triangle strip out and 36 vertices.
    std::string gs = write("gs.glsl", "void main() { for (int i = 0; i < 3; ++i) {\n"
                                      "  gl_Position = gl_in[0].gl_Position + vec4(float(i), 0.0, 0.0, 0.0);\n"
                                      "  EmitVertex(); } EndPrimitive(); }\n");
    // Indexes gl_in up to 2, so it needs triangle input; the GL_TRIANGLES argument of the
    // tessellation-geometry form provides that.
    std::string gsTri = write("gs_tri.glsl", "void main() { for (int i = 0; i < 3; ++i) {\n"
                                             "  gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }\n");

    EXPECT_NE(loadComputeProgram(gl, ShaderFiles{c, c2}, "form_compute_list"), nullptr);
    EXPECT_NE(loadComputeProgram(gl, write("c3.glsl", "layout(local_size_x = 1) in;\nvoid main() {}\n"),
                                 "form_compute_single"),
              nullptr);
    EXPECT_NE(loadTessellationProgram(gl, ShaderFiles{v}, ShaderFiles{tcs}, ShaderFiles{tes}, ShaderFiles{f},
                                      "form_tess_list"),
              nullptr);
    EXPECT_NE(loadTessellationProgram(gl, v, tcs, tes, f, "form_tess_single"), nullptr);
    EXPECT_NE(loadGeometryProgram(gl, ShaderFiles{v}, ShaderFiles{f}, ShaderFiles{gs}, "form_geometry_list"), nullptr);
    EXPECT_NE(loadGeometryProgram(gl, v, f, gs, "form_geometry_single"), nullptr);
    // The arguments, in order: vertex, control, evaluation, geometry input primitive, output
    // primitive, maximum vertices, geometry source, fragment.
    EXPECT_NE(loadTessGeometryProgram(gl, v, tcs, tes, GL_TRIANGLES, GL_TRIANGLE_STRIP, 3, gsTri, f,
                                      "form_tess_geometry"),
              nullptr);
    // Each of the seven names must be registered and report GL_LINK_STATUS true.
    for (const char* name : {"form_compute_list", "form_compute_single", "form_tess_list", "form_tess_single",
                             "form_geometry_list", "form_geometry_single", "form_tess_geometry"}) {
        GLContext::Program* p = gl->getProgram(name);
        ASSERT_NE(p, nullptr) << name;
        GLint linked = 0;
        glGetProgramiv(p->getHandle(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << name;
    }
    // The tessellation form really has the two tessellation stages.
    GLint mode = 0;
    glGetProgramiv(gl->getProgram("form_tess_list")->getHandle(), GL_TESS_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_TRIANGLES);
    // The geometry form is points in, triangle strip out, at most 36 vertices.
    GLint in = 0, out = 0, maxOut = 0;
    GLuint gp = gl->getProgram("form_geometry_list")->getHandle();
    glGetProgramiv(gp, GL_GEOMETRY_INPUT_TYPE, &in);
    glGetProgramiv(gp, GL_GEOMETRY_OUTPUT_TYPE, &out);
    glGetProgramiv(gp, GL_GEOMETRY_VERTICES_OUT, &maxOut);
    EXPECT_EQ(in, GL_POINTS);
    EXPECT_EQ(out, GL_TRIANGLE_STRIP);
    EXPECT_EQ(maxOut, 36);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(getError(), nullptr);
}

TEST_F(LoaderTest, AComputeFailureTakesTheSamePath)
{
    // undefinedCall names no function, so the compute stage fails to compile.
    std::string c = write("c.glsl", "layout(local_size_x = 1) in;\nvoid main() { undefinedCall(); }\n");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadComputeProgram(gl, c, "broken_compute");
        },
        ::testing::ExitedWithCode(1),
        "Could not compile shader broken_compute:\nglCompileShader\\(GL_COMPUTE_SHADER\\) failed!.*"
        "Fatal, need a shader to draw!");
}

TEST_F(LoaderTest, ATableKeepsEachProgramWhereItsRowSays)
{
    std::string v = vertexFile();
    std::string f = fragmentFile();
    std::string c = write("c.glsl", "layout(local_size_x = 1) in;\nvoid main() {}\n");
    std::string tcs = write("tcs.glsl", "layout(vertices = 3) out;\nvoid main() {\n"
                                        "  gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
                                        "  gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0;\n"
                                        "  gl_TessLevelOuter[2] = 1.0; gl_TessLevelInner[0] = 1.0; }\n");
    // isolines here, unlike the triangles of the earlier test, lets the check below confirm which
    // source the table built.
    std::string tes = write("tes.glsl", "layout(isolines) in;\nvoid main() { gl_Position = gl_in[0].gl_Position; }\n");
    // The row order differs from the slot order: the first row fills slots[1], which shows that
    // each row writes only the slot it was given.
    ProgramEntry slots[2];
    GLContext::Program* member = nullptr;
    // There are four row kinds: compute and tessellation into a ProgramEntry, vertex and fragment
    // into a plain Program pointer, and nullptr, which only registers the program under its name.
    const auto table = programTable<4>(ProgramRow::compute(slots[1], "table_move", {c}),
                                       ProgramRow::tessellation(slots[0], "table_tess", {v}, {tcs}, {tes}, {f}),
                                       ProgramRow::vertexFragment(member, "table_member", {v}, {f}),
                                       ProgramRow::vertexFragment(nullptr, "table_by_name", {v}, {f}));
    loadPrograms(gl, table);
    // Each slot takes its name from its row, which is what refreshPrograms later looks up.
    EXPECT_EQ(slots[0].name, "table_tess");
    EXPECT_EQ(slots[1].name, "table_move");
    EXPECT_EQ(slots[0].program, gl->getProgram("table_tess"));
    EXPECT_EQ(slots[1].program, gl->getProgram("table_move"));
    EXPECT_EQ(member, gl->getProgram("table_member"));
    ASSERT_NE(gl->getProgram("table_by_name"), nullptr);
    for (GLContext::Program* p : {slots[0].program, slots[1].program, member})
        ASSERT_NE(p, nullptr);
    GLint mode = 0;
    glGetProgramiv(slots[0].program->getHandle(), GL_TESS_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_ISOLINES);
    GLint groupSize[3] = {0, 0, 0};
    // A work-group size of 1 matches this test's c.glsl, not the 64 of any other source.
    glGetProgramiv(slots[1].program->getHandle(), GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
    EXPECT_EQ(groupSize[0], 1);

    // Another owner registers a program of one of these names, which frees the one kept:
    // the slots take theirs from the registry again.
    glUseProgram(0);
    // Registering another program under "table_move" deletes the one slots[1] held, so its pointer
    // is stale until refreshed.
    GLContext::Program* other = loadComputeProgram(gl, c, "table_move");
    // Looks up each of the two slots by name again; slots[0] must come back unchanged.
    refreshPrograms(gl, slots, 2);
    EXPECT_EQ(slots[1].program, other);
    EXPECT_EQ(slots[0].program, gl->getProgram("table_tess"));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(getError(), nullptr);
}

// Two rows aimed at the same slot are caught when the table is built, before anything loads, and
// the program exits with code 1, naming both rows.
TEST_F(LoaderTest, TwoRowsKeepingTheirProgramsInOnePlaceStopTheProgram)
{
    std::string v = vertexFile();
    std::string f = fragmentFile();
    EXPECT_EXIT(
        {
            dup2(2, 1);
            ProgramEntry slots[2];
            programTable<2>(ProgramRow::vertexFragment(slots[0], "first_row", {v}, {f}),
                            ProgramRow::vertexFragment(slots[0], "second_row", {v}, {f}));
        },
        ::testing::ExitedWithCode(1), "The program table keeps \"first_row\" and \"second_row\" in one place");
}

} // namespace
