/*
 * Exercises the fixed-capacity vector and matrix helpers and the two solvers built for them,
 * conjugate gradient and elimination with exchanges. MakeMatrix, MakeVector, ContactLikeMatrix and
 * Ramp build the inputs, and LargestError multiplies a solution back to compare it with the
 * right-hand side. The tests fix the edges of the contract as well as the answers: sizes that
 * disagree, counts outside the storage, early stops, numbers that are not finite and systems
 * without full rank.
 */
#include "maths/dense_solver.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Entries come row by row, so for n = 3 row 1, column 2 is value 5. The list must hold n * n
// values and n must not exceed DENSE_MAX; neither is checked. The storage beyond n by n stays
// zero.
DenseMatrix MakeMatrix(int n, const std::vector<float>& rowsInOrder)
{
    DenseMatrix m;
    std::memset(&m, 0, sizeof m);
    m.rows = n;
    m.columns = n;
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            m.m[i][j] = rowsInOrder[i * n + j];
        }
    }
    return m;
}

// The count is the length of the list, which must fit in DENSE_MAX entries.
DenseVector MakeVector(const std::vector<float>& values)
{
    DenseVector v;
    std::memset(&v, 0, sizeof v);
    v.count = static_cast<int32_t>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        v.v[i] = values[i];
    }
    return v;
}

// A symmetric, diagonally dominant (so positive definite) system of size n, the kind the
// contact solver builds: couplings between neighbouring contacts.
DenseMatrix ContactLikeMatrix(int n)
{
    std::vector<float> values;
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            // The coupling fades with the distance between the indices: 1/2 beside the diagonal,
            // then 1/3, 1/4 and so on. The diagonal grows from 4 in steps of 0.1, so the rows are
            // not all alike.
            values.push_back(i == j ? 4.0f + 0.1f * i : 1.0f / (1.0f + std::abs(i - j)));
        }
    }
    return MakeMatrix(n, values);
}

DenseVector Ramp(int n)
{
    DenseVector v;
    std::memset(&v, 0, sizeof v);
    v.count = n;
    for (int i = 0; i < n; ++i)
    {
        // Gives 1, 1.25, 1.5, 2.5, 2.75, 0.5 and so on, repeating after 15 entries. No entry is
        // zero, the smallest being 0.5.
        v.v[i] = 1.0f + 0.5f * static_cast<float>(i % 5) - 0.25f * static_cast<float>(i % 3);
    }
    return v;
}

// Works from the product itself and so does not depend on the residual a solver reports. The sizes
// of a and x must agree: on a mismatch the product is not written, and the buffer here starts
// uninitialised.
float LargestError(const DenseMatrix& a, const DenseVector& x, const DenseVector& b)
{
    float product[DENSE_MAX];
    MulDenseMatrixVector(&a, &x, product);
    float worst = 0;
    for (int i = 0; i < b.count; ++i)
    {
        worst = std::fmax(worst, std::fabs(product[i] - b.v[i]));
    }
    return worst;
}

TEST(DenseSolver, MatrixVectorProductNeedsMatchingSizes)
{
    const DenseMatrix m = MakeMatrix(2, {1, 2, 3, 4});
    // The -7 entries are markers: any that survive show that the call did not write there.
    float out[DENSE_MAX] = {-7, -7, -7};
    DenseVector wrong = MakeVector({1, 1, 1});
    MulDenseMatrixVector(&m, &wrong, out);
    EXPECT_EQ(out[0], -7);
    EXPECT_EQ(out[1], -7);
    DenseVector right = MakeVector({1, -1});
    MulDenseMatrixVector(&m, &right, out);
    // The rows give 1 - 2 and 3 - 4. The third marker stays because a product writes no further
    // than the number of rows.
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(out[2], -7);
}

TEST(DenseSolver, AddScaledMayWriteOverEitherInput)
{
    const DenseVector a = MakeVector({1, 2, 3}), b = MakeVector({10, 20, 30});
    DenseVector out = b;
    // The result is the first vector plus the scale times the second: 1 + 0.5 * 10 = 6. Here the
    // output is the scaled input; in the second call below it is the unscaled one, giving 1 - 10 =
    // -9.
    AddScaledDenseVector(&a, 0.5f, &out, &out);
    EXPECT_EQ(out.v[0], 6);
    EXPECT_EQ(out.v[1], 12);
    EXPECT_EQ(out.v[2], 18);
    out = a;
    AddScaledDenseVector(&out, -1, &b, &out);
    EXPECT_EQ(out.v[0], -9);
    EXPECT_EQ(out.v[2], -27);
    EXPECT_EQ(DotDenseVectors(&a, &b), 140);
}

TEST(DenseSolver, CountsOutOfRangeNeverReachPastTheStorage)
{
    // Run under the address sanitizer, a write past 32 entries would be reported.
    const int32_t counts[] = {-5, 33, 1000};
    for (int32_t count : counts)
    {
        SCOPED_TRACE(count);
        // Each object has a heap block of its own, so running off its end leaves the allocation.
        // The entries start at zero, which keeps the dot product below finite.
        auto vector = std::make_unique<DenseVector>();
        auto copy = std::make_unique<DenseVector>();
        vector->count = count;
        ZeroDenseVector(vector.get());
        CopyDenseVector(vector.get(), copy.get());
        // The copy must carry a usable count even though the source's count is out of range.
        EXPECT_GE(copy->count, 0);
        EXPECT_LE(copy->count, DENSE_MAX);
        AddScaledDenseVector(vector.get(), 2, vector.get(), vector.get());
        EXPECT_TRUE(std::isfinite(DotDenseVectors(vector.get(), vector.get())));
        auto matrix = std::make_unique<DenseMatrix>();
        matrix->rows = count;
        matrix->columns = count;
        ZeroDenseMatrix(matrix.get());
        float out[DENSE_MAX];
        MulDenseMatrixVector(matrix.get(), vector.get(), out);
        float residual;
        int iterations;
        // Both solvers must refuse such a system by returning 0. The residual, iterations and
        // exchange arrays are passed because the calls take them, and are not examined.
        EXPECT_EQ(SolveConjugateGradient(matrix.get(), vector.get(), 0.001f, 10, copy.get(),
                                         &residual, &iterations),
                  0);
        int rows[DENSE_MAX], columns[DENSE_MAX];
        auto work = std::make_unique<DenseVector>();
        EXPECT_EQ(SolveLinearSystem(matrix.get(), vector.get(), 0, 0.0001f, rows, columns,
                                    work.get(), copy.get()),
                  0);
    }
}

TEST(DenseSolver, ConjugateGradientConvergesOnContactSizedSystems)
{
    const int sizes[] = {2, 3, 5, 8, 16, 32};
    for (int n : sizes)
    {
        SCOPED_TRACE(n);
        const DenseMatrix a = ContactLikeMatrix(n);
        const DenseVector b = Ramp(n);
        DenseVector x;
        float residual = 0;
        int iterations = -1;
        // In exact arithmetic conjugate gradient needs at most n steps, so 2 * n leaves room for
        // rounding.
        ASSERT_EQ(SolveConjugateGradient(&a, &b, 0.001f, 2 * n, &x, &residual, &iterations), 1);
        EXPECT_EQ(x.count, n);
        // Near the answer p.Ap falls under the curvature limit, which can end the solve a
        // little short of the tolerance.
        EXPECT_LT(residual, 0.001f);
        EXPECT_GE(iterations, 1);
        EXPECT_LE(iterations, 2 * n);
        // The reported residual is the length of b - Ax minus the tolerance. Below 0.001 it
        // therefore means a length below 0.002, and no single component can be larger than that.
        EXPECT_LT(LargestError(a, x, b), 0.002f);
    }
}

TEST(DenseSolver, ConjugateGradientSolvesOneUnknownInOneStep)
{
    const DenseMatrix a = MakeMatrix(1, {4});
    const DenseVector b = MakeVector({2});
    DenseVector x;
    float residual;
    int iterations;
    // Starting from x = 0, the residual is 2 and the step length is 2 * 2 / (2 * 4 * 2) = 0.25, so
    // x becomes 0.25 * 2 = 0.5. The true residual is then 0 and is reported as 0 - 0.001. The
    // limit of 2 leaves room for the check that follows the first step.
    ASSERT_EQ(SolveConjugateGradient(&a, &b, 0.001f, 2, &x, &residual, &iterations), 1);
    EXPECT_EQ(iterations, 1);
    EXPECT_FLOAT_EQ(x.v[0], 0.5f);
    EXPECT_FLOAT_EQ(residual, -0.001f);
}

TEST(DenseSolver, ConjugateGradientStopsAtOnceOnAZeroRightHandSide)
{
    const DenseMatrix a = ContactLikeMatrix(4);
    const DenseVector b = MakeVector({0, 0, 0, 0});
    // The nines show that the solve starts from zero and ignores what x held before.
    DenseVector x = MakeVector({9, 9, 9, 9});
    float residual;
    int iterations;
    ASSERT_EQ(SolveConjugateGradient(&a, &b, 0.001f, 8, &x, &residual, &iterations), 1);
    EXPECT_EQ(iterations, 0);
    EXPECT_FLOAT_EQ(residual, -0.001f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(x.v[i], 0.0f);
    }
}

TEST(DenseSolver, ConjugateGradientReportsTheResidualAtTheIterationLimit)
{
    const DenseMatrix a = ContactLikeMatrix(6);
    const DenseVector b = Ramp(6);
    DenseVector x;
    float residual;
    int iterations;
    // Reaching the limit still returns 1. A caller that needs convergence has to look at the
    // residual.
    ASSERT_EQ(SolveConjugateGradient(&a, &b, 0.001f, 1, &x, &residual, &iterations), 1);
    EXPECT_EQ(iterations, 1);
    // The residual of the last check, before the one step: that of x = 0.
    float norm = std::sqrt(DotDenseVectors(&b, &b));
    EXPECT_FLOAT_EQ(residual, norm - 0.001f);
    // With no steps allowed the starting residual is still measured, so the output is set for this
    // limit too.
    ASSERT_EQ(SolveConjugateGradient(&a, &b, 0.001f, 0, &x, &residual, &iterations), 1);
    EXPECT_EQ(iterations, 0);
    EXPECT_FLOAT_EQ(residual, norm - 0.001f);
}

TEST(DenseSolver, ConjugateGradientFailsWhenNumbersStopBeingFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The tolerance comes last and has a default, so just the cases that are about the tolerance
    // need to list it.
    struct FailCase
    {
        const char* name;
        DenseMatrix a;
        DenseVector b;
        int limit;
        float tolerance = 0.001f;
    };
    DenseMatrix badSize = ContactLikeMatrix(3);
    badSize.columns = 2;
    // The largest float is about 3.4e38. The square of 1e30 is 1e60, and 3e38 * 2 is 6e38, so both
    // become infinite although every input is finite.
    const FailCase cases[] = {
        {"entry not a number", MakeMatrix(2, {1, nan, nan, 1}), MakeVector({1, 1}), 10},
        {"right-hand side not a number", ContactLikeMatrix(2), MakeVector({nan, 1}), 10},
        {"squares overflow", ContactLikeMatrix(3), MakeVector({1e30f, 1e30f, 1e30f}), 10},
        {"products overflow", MakeMatrix(2, {3e38f, 3e38f, 3e38f, 3e38f}), MakeVector({1, 2}), 10},
        // The last step leaves x as it was but the residual not a number.
        {"products overflow in the last step", MakeMatrix(2, {3e38f, 3e38f, 3e38f, 3e38f}),
         MakeVector({1, 2}), 1},
        {"sizes differ", badSize, Ramp(3), 10},
        {"right-hand side longer than the system", ContactLikeMatrix(3), Ramp(4), 10},
        {"right-hand side shorter than the system", ContactLikeMatrix(3), Ramp(2), 10},
        // Every residual would be NaN: neither converged nor diverged.
        {"tolerance not a number", ContactLikeMatrix(3), Ramp(3), 10, nan},
        {"tolerance infinite", ContactLikeMatrix(3), Ramp(3), 10,
         std::numeric_limits<float>::infinity()},
    };
    for (const FailCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DenseVector x;
        float residual = 0;
        int iterations;
        EXPECT_EQ(
            SolveConjugateGradient(&c.a, &c.b, c.tolerance, c.limit, &x, &residual, &iterations),
            0);
        // Failure has one form whatever the cause: a return of 0, a residual of FLT_MAX and an x
        // of zeros. A caller that tests just the residual therefore still rejects the result.
        EXPECT_EQ(residual, FLT_MAX);
        // The contact solver's own test discards it as well.
        EXPECT_TRUE(std::fabs(residual) > 1000 * 0.001f);
        // The vector starts uninitialised, so the solver has to set its count on failure too.
        for (int i = 0; i < x.count; ++i)
        {
            EXPECT_EQ(x.v[i], 0.0f);
        }
    }
}

TEST(DenseSolver, SolvesAreIdenticalWhateverRanBefore)
{
    const DenseMatrix a = ContactLikeMatrix(12), other = ContactLikeMatrix(20);
    const DenseVector b = Ramp(12), otherB = Ramp(20);
    DenseVector first, second, scratch;
    float r1, r2, r3;
    int i1, i2, i3;
    // A solve of another size runs between two equal ones, so state carried over from one call to
    // the next would show up in the second answer.
    SolveConjugateGradient(&a, &b, 0.001f, 24, &first, &r1, &i1);
    SolveConjugateGradient(&other, &otherB, 0.001f, 40, &scratch, &r3, &i3);
    SolveConjugateGradient(&a, &b, 0.001f, 24, &second, &r2, &i2);
    // Compares bits, not values: even a difference in the last place or in the sign of a zero
    // fails. The comparison stops at the 12 entries in use.
    EXPECT_EQ(std::memcmp(first.v, second.v, sizeof(float) * 12), 0);
    EXPECT_EQ(std::memcmp(&r1, &r2, sizeof r1), 0);
    EXPECT_EQ(i1, i2);
}

// Holds the system row by row, with the rank the solver should return. Unknowns that get no pivot
// are expected to be 0 in the solution.
struct EliminationCase
{
    const char* name;
    int n;
    std::vector<float> a;
    std::vector<float> b;
    float rhsThreshold;
    int rank;
    std::vector<float> solution;
};

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Larger right-hand sides are eliminated first. In "rank 2" the equations y = 0 and y = 5
// conflict; the second wins, so y is 5 and the other stays unmet. In "small row" the coefficient
// 0.00001 lies below the pivot limit of 0.0001 that the test passes, so x stays 0, while y + 2z =
// 0.5 and 3y + z = 0.5 give 0.1 and 0.2.
const EliminationCase EliminationCases[] = {
    {"general", 3, {2, 1, -1, -3, -1, 2, -2, 1, 2}, {8, -11, -3}, 0, 3, {2, 3, -1}},
    // The row of the largest right-hand side has a zero where its column pivot would be
    // searched first, and only small entries: the whole block is searched.
    {"small row", 3, {0.00001f, 0, 0, 0, 1, 2, 0, 3, 1}, {1, 0.5f, 0.5f}, 0, 2, {0, 0.1f, 0.2f}},
    {"needs exchanges", 3, {0, 0, 3, 0, 2, 0, 1, 0, 0}, {9, 4, 1}, 0, 3, {1, 2, 3}},
    // Two parallel planes and a third.
    {"rank 2", 3, {0, 1, 0, 0, 1, 0, 1, 0, 0}, {0, 5, 0}, 0, 2, {0, 5, 0}},
    {"zero right-hand side, threshold 0",
     3,
     {2, 1, 0, 1, 3, 1, 0, 1, 4},
     {0, 0, 0},
     0,
     3,
     {0, 0, 0}},
    {"zero right-hand side, threshold above it",
     3,
     {2, 1, 0, 1, 3, 1, 0, 1, 4},
     {0, 0, 0},
     0.001f,
     0,
     {0, 0, 0}},
    {"right-hand side falls below the threshold", 2, {1, 0, 0, 1}, {1, 0.0001f}, 0.001f, 1, {1, 0}},
    {"entry not a number", 2, {NaN, 0, 0, 1}, {1, 2}, 0, 1, {0, 2}},
    {"one unknown", 1, {4}, {2}, 0, 1, {0.5f}},
};

TEST(DenseSolver, EliminationReachesTheRankOfTheSystem)
{
    for (const EliminationCase& c : EliminationCases)
    {
        SCOPED_TRACE(c.name);
        // The system is built anew for each case because elimination works on the matrix and
        // vector it is given.
        DenseMatrix a = MakeMatrix(c.n, c.a);
        DenseVector b = MakeVector(c.b);
        DenseVector work, solution;
        int rows[DENSE_MAX], columns[DENSE_MAX];
        EXPECT_EQ(
            SolveLinearSystem(&a, &b, c.rhsThreshold, 0.0001f, rows, columns, &work, &solution),
            c.rank);
        // The count is the full size even when the rank is lower.
        EXPECT_EQ(solution.count, c.n);
        for (int i = 0; i < c.n; ++i)
        {
            EXPECT_NEAR(solution.v[i], c.solution[i], 1e-5f) << "unknown " << i;
        }
    }
}

TEST(DenseSolver, EliminationSolvesThirtyTwoUnknowns)
{
    DenseMatrix a = ContactLikeMatrix(32);
    // Not symmetric, so that the row and column exchanges matter.
    for (int i = 0; i < 32; ++i)
    {
        // As 7 and 32 share no factor, each row gets its 6 in a different column: row 0 in column
        // 3, row 1 in 10, row 5 in 6. It never falls on the diagonal.
        a.m[i][(i * 7 + 3) % 32] += 6.0f;
    }
    // The error has to be measured against the system as it was before elimination, so copies are
    // kept.
    const DenseMatrix kept = a;
    DenseVector b = Ramp(32);
    const DenseVector keptB = b;
    DenseVector work, solution;
    int rows[DENSE_MAX], columns[DENSE_MAX];
    ASSERT_EQ(SolveLinearSystem(&a, &b, 0, 0.0001f, rows, columns, &work, &solution), 32);
    EXPECT_LT(LargestError(kept, solution, keptB), 1e-4f);
}

TEST(DenseSolver, EliminationNeedsARightHandSideOfTheSystemsSize)
{
    // The counts lie just below and just above the matrix size of 3, at zero, below zero and just
    // past the storage.
    for (int32_t count : {2, 4, 0, -1, DENSE_MAX + 1})
    {
        SCOPED_TRACE(count);
        DenseMatrix a = MakeMatrix(3, {2, 1, -1, -3, -1, 2, -2, 1, 2});
        DenseVector b = MakeVector({8, -11, -3, 5});
        b.count = count;
        DenseVector work, solution;
        // Fills the output with huge values, so an entry or count that the refused call fails to
        // write cannot pass for zero.
        std::memset(&solution, 0x7F, sizeof solution);
        int rows[DENSE_MAX], columns[DENSE_MAX];
        EXPECT_EQ(SolveLinearSystem(&a, &b, 0, 0.0001f, rows, columns, &work, &solution), 0);
        ASSERT_EQ(solution.count, 3);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(solution.v[i], 0.0f) << "unknown " << i;
        }
    }
}

TEST(DenseSolver, EliminationOfNothingIsRankZero)
{
    DenseMatrix a = MakeMatrix(0, {});
    DenseVector b = MakeVector({}), work, solution;
    // An array needs at least one element; with no unknowns there are no exchanges to record.
    int rows[1], columns[1];
    EXPECT_EQ(SolveLinearSystem(&a, &b, 0, 0.0001f, rows, columns, &work, &solution), 0);
}
} // namespace
