// The shader-variable registry and parameter blocks with their parent chains.
#include "render/ShaderParams.h"

#include <gtest/gtest.h>

namespace
{

TEST(ShaderVariableTest, NamesEndingInElementZeroAreTheBareName)
{
    const int32_t bare = RegisterShaderVariable(u"SvtLightDir");
    EXPECT_EQ(RegisterShaderVariable(u"SvtLightDir[0]"), bare);
    EXPECT_NE(RegisterShaderVariable(u"SvtLightDir[1]"), bare);
    EXPECT_NE(RegisterShaderVariable(u"SvtLightDir[2]"), RegisterShaderVariable(u"SvtLightDir[1]"));
    EXPECT_EQ(ShaderVariableName(bare), kxString(u"SvtLightDir"));
    EXPECT_EQ(RegisterShaderVariable(u""), -1);
    EXPECT_EQ(ShaderVariableName(-1), kxString());
    // Names are case-sensitive.
    EXPECT_NE(RegisterShaderVariable(u"svtlightdir"), bare);
}

TEST(ShaderVariableTest, ReferenceCountsAndReleases)
{
    const int32_t id = RegisterShaderVariable(u"SvtCounted");
    EXPECT_EQ(ShaderVariableReferenceCount(id), 1);
    EXPECT_EQ(RegisterShaderVariable(u"SvtCounted"), id);
    EXPECT_EQ(ShaderVariableReferenceCount(id), 1);
    {
        kxShaderParams block;
        EXPECT_EQ(block.GetShaderVariable(u"SvtCounted", 0, false), id);
        EXPECT_EQ(block.GetShaderVariable(u"SvtCounted", 0, false), id);
        EXPECT_EQ(ShaderVariableReferenceCount(id), 3);
        EXPECT_EQ(block.GetBindings().size(), 1u);

        // A fresh name declared in a block ends at two references; releasing it drops one.
        const int32_t fresh = block.GetShaderVariable(u"SvtFresh", 0, false);
        EXPECT_EQ(ShaderVariableReferenceCount(fresh), 2);
        const int32_t records = ShaderVariableRecordCount();
        kxShaderParams other;
        other.ReleaseVariable(fresh); // never declared there: nothing changes
        EXPECT_EQ(ShaderVariableReferenceCount(fresh), 2);
        EXPECT_EQ(ShaderVariableRecordCount(), records);
        block.ReleaseVariable(fresh);
        EXPECT_EQ(ShaderVariableReferenceCount(fresh), 1);
        EXPECT_EQ(block.GetBindings().size(), 1u);
    }
    // The block's destructor released its one binding once.
    EXPECT_EQ(ShaderVariableReferenceCount(id), 2);
}

TEST(ShaderVariableTest, IdsAreNeverReused)
{
    kxShaderParams block;
    const int32_t first = block.GetShaderVariable(u"SvtDropped", 0, false);
    ReleaseShaderVariableReference(first); // leaves one reference: the block's
    block.ReleaseVariable(first);          // the record goes
    EXPECT_EQ(ShaderVariableReferenceCount(first), 0);
    EXPECT_EQ(ShaderVariableName(first), kxString());
    EXPECT_GT(RegisterShaderVariable(u"SvtDropped"), first);
}

TEST(ShaderVariableTest, SettersWalkTheParentChainButNotIntoPrivateBindings)
{
    kxShaderParams root, middle, child;
    middle.SetParent(&root);
    child.SetParent(&middle);
    const int32_t shared = root.GetShaderVariable(u"SvtShared", 0, false);
    const int32_t secret = root.GetShaderVariable(u"SvtSecret", 0, true);

    child.SetFloat(shared, 2.5f);
    ShaderParamBinding* binding = nullptr;
    ASSERT_TRUE(child.LookupBinding(shared, binding));
    EXPECT_EQ(binding->owner, &root);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(binding->Data()), 2.5f);
    EXPECT_EQ(binding->changeCounter, 1);
    EXPECT_EQ(binding->Size(), 4);
    EXPECT_TRUE(binding->IsDeclared());

    child.SetFloat(secret, 7.0f); // the child cannot reach the private binding
    ASSERT_TRUE(child.LookupBinding(secret, binding));
    EXPECT_EQ(binding->changeCounter, 0);
    root.SetFloat(secret, 7.0f); // its own block can
    EXPECT_EQ(binding->changeCounter, 1);

    EXPECT_FALSE(child.LookupBinding(-1, binding));
    EXPECT_EQ(binding, nullptr);
    // A nearer declaration hides the parent's.
    middle.GetShaderVariable(u"SvtShared", 0, false);
    ASSERT_TRUE(child.LookupBinding(shared, binding));
    EXPECT_EQ(binding->owner, &middle);
}

TEST(ShaderVariableTest, PointerValuesAreReadLiveAndSizesFollowTheSetter)
{
    kxShaderParams block;
    const int32_t matrixId = block.GetShaderVariable(u"SvtMatrix", 3, false);
    const int32_t colourId = block.GetShaderVariable(u"SvtColour", 2, false);
    float matrix[16] = {};
    block.SetMatrix(matrixId, matrix);
    ShaderParamBinding* binding = nullptr;
    ASSERT_TRUE(block.LookupBinding(matrixId, binding));
    EXPECT_EQ(binding->Size(), 64);
    matrix[5] = 3.0f; // updated in place, read through the pointer
    EXPECT_FLOAT_EQ(static_cast<const float*>(binding->Data())[5], 3.0f);

    const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    block.SetValue(colourId, colour, 16);
    ASSERT_TRUE(block.LookupBinding(colourId, binding));
    EXPECT_EQ(binding->Size(), 16);
    EXPECT_EQ(binding->Data(), colour);
    EXPECT_EQ(binding->Texture(), nullptr);
    // A float stored into a pointer binding never turns into a pointer to read.
    block.SetFloat(colourId, 1.0f);
    EXPECT_EQ(binding->Size(), 4);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(binding->Data()), 1.0f);
    EXPECT_EQ(binding->changeCounter, 2);
}

} // namespace
