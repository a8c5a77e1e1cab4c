// The parameter covariance of a least-squares solution: the pseudoinverse of
// the information matrix J^T J of its (loss-scaled) Jacobian, with no factor
// for the residual variance.
//
// A structured problem has G global parameters and, for each of P points, L
// latent coordinates that only that point's L+1 residuals depend on (a
// block-arrow Jacobian). Its covariance covers the G globals alone, with every
// point's latent coordinates profiled out through the Schur complement
//   S = F - sum over p of K_p^T pinv(H_p) K_p,
// where F is the G x G information of the global columns, K_p (L x G) the
// coupling of point p's latent columns with them and H_p (L x L) the
// information of point p's latent columns. It never forms the
// (G + L*P)^2 information matrix nor reads a structural zero: its memory
// and cost are linear in P.
//
// Index conventions of a structured problem (parameters, residuals):
//   latent coordinate l of point p is parameter G + l*P + p;
//   residual component c (0..L) of point p is residual c*P + p, so m = (L+1)*P
//   and n = G + L*P.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

// The information J^T J of a block-arrow Jacobian, in pieces. All blocks are
// row-major and hold both triangles of their symmetric matrices.
//   global:   G x G; entry (t, u) = sum over all m rows r of J[r][t]*J[r][u].
//   coupling: P blocks of L x G, block p at offset p*L*G; entry (l, t) of
//             block p at p*L*G + l*G + t = sum over point p's rows r
//             (r = c*P + p, c = 0..L) of J[r][t]*J[r][G + l*P + p].
//   latent:   P blocks of L x L, block p at offset p*L*L; entry (l, b) at
//             p*L*L + l*L + b = sum over point p's rows of
//             J[r][G + b*P + p]*J[r][G + l*P + p].
struct StructuredInformationView {
  std::span<const double> global;
  std::span<const double> coupling;
  std::span<const double> latent;
  std::size_t global_count = 0;  // G
  std::size_t point_count = 0;   // P
  std::size_t latent_count = 0;  // L
};

// The same pieces, owned.
struct StructuredInformation {
  std::vector<double> global;
  std::vector<double> coupling;
  std::vector<double> latent;
  std::size_t global_count = 0;
  std::size_t point_count = 0;
  std::size_t latent_count = 0;

  StructuredInformationView view() const {
    return {global, coupling, latent, global_count, point_count, latent_count};
  }
};

// A block-arrow Jacobian stored without its structural zeros:
//   global: m x G, row-major; row r holds J[r][0..G).
//   latent: m x L, row-major; entry (r, l) at r*L + l is J[r][G + l*P + p]
//           for the point p = r mod P that row r belongs to.
struct BlockArrowJacobianView {
  std::span<const double> global;
  std::span<const double> latent;
  std::size_t global_count = 0;  // G
  std::size_t point_count = 0;   // P
  std::size_t latent_count = 0;  // L
};

// The n x n covariance of a dense m x n Jacobian (row-major, m, n >= 1):
// pinv(J^T J) with the cut-off factor max(m, n). InvalidInput with the texts
// of symmetric_pseudoinverse; a Jacobian that is not m*n entries, or m or n
// of 0, is "invalid symmetric matrix for pseudoinverse".
[[nodiscard]] FitResult<std::vector<double>> dense_parameter_covariance(
    std::span<const double> jacobian, std::size_t m, std::size_t n);

// The G x G covariance of a structured problem from its Jacobian held dense
// (m = (L+1)*P rows, n = G + L*P columns, G, P, L >= 1); only the
// block-arrow entries are read. Dimensions that do not match the counts fail
// with "invalid symmetric matrix for pseudoinverse".
[[nodiscard]] FitResult<std::vector<double>> structured_parameter_covariance(
    std::span<const double> jacobian, std::size_t global_count, std::size_t point_count,
    std::size_t latent_count);

// The same from the compressed Jacobian; bit for bit the result of the
// dense form on the same entries.
[[nodiscard]] FitResult<std::vector<double>> structured_parameter_covariance(
    const BlockArrowJacobianView& jacobian);

// The same from the information pieces (for a caller that already holds
// them, for example from its normal equations): each H_p is pseudo-inverted
// with the cut-off factor L + 1 (its first failure is returned), the points
// are profiled out in order p = 0..P-1, and the Schur complement is
// pseudo-inverted with the factor max((L+1)*P, G + L*P), equilibrated by the
// diagonal of the global information (its rounding errors are relative to
// it, not to the complement's own diagonal).
[[nodiscard]] FitResult<std::vector<double>> profiled_parameter_covariance(
    const StructuredInformationView& information);

// The information pieces of a compressed or a dense block-arrow Jacobian,
// accumulated in the order that the covariance routines use. Dimensions that
// do not match fail with "invalid symmetric matrix for pseudoinverse".
[[nodiscard]] FitResult<StructuredInformation> structured_information(
    const BlockArrowJacobianView& jacobian);
[[nodiscard]] FitResult<StructuredInformation> structured_information(
    std::span<const double> jacobian, std::size_t global_count, std::size_t point_count,
    std::size_t latent_count);

}  // namespace quandorix::fit
