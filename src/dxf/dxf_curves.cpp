// Ellipses and B-splines sampled into points, and the arc fit that turns samples into arcs and
// lines. B-spline evaluation follows de Boor's algorithm (in homogeneous coordinates for
// rational curves); the curve through fit points is the global interpolation with end
// derivatives of Piegl and Tiller, "The NURBS Book", section 9.2.2 (chord-length parameters,
// knots at the parameters), with end tangents estimated by Akima's five-point method.
#include "dxf/dxf_curves.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dxfcurves {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A knot span split at least this many times before the chord test may stop it.
constexpr int kMinSpanDepth = 2;
constexpr int kMaxSpanDepth = 24;
// The arc fit looks at most this many samples ahead for one piece.
constexpr int kMaxRun = 256;
// Radii above this are treated as straight.
constexpr double kMaxArcRadius = 1e7;

bool Finite(const Pt& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
double Dist(const Pt& a, const Pt& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance of p from the segment a-b.
double SegmentDistance(const Pt& p, const Pt& a, const Pt& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  if (len2 == 0) return Dist(p, a);
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Knot vector of `count` control points and the degree: clamped, uniform inside.
std::vector<double> ClampedUniform(std::size_t count, int degree) {
  std::vector<double> knots;
  const std::size_t inner = count - static_cast<std::size_t>(degree) - 1;
  for (int i = 0; i <= degree; ++i) knots.push_back(0);
  for (std::size_t i = 1; i <= inner; ++i) knots.push_back(static_cast<double>(i));
  for (int i = 0; i <= degree; ++i) knots.push_back(static_cast<double>(inner + 1));
  return knots;
}

class Evaluator {
 public:
  bool Init(const Spline& s) {
    p_ = s.degree;
    const std::size_t n = s.controlPoints.size();
    if (n < 2 || p_ < 1) return false;
    if (static_cast<std::size_t>(p_) >= n) p_ = static_cast<int>(n) - 1;
    if (p_ > 25) return false;
    cps_ = s.controlPoints;
    w_.assign(n, 1.0);
    if (s.weights.size() == n) {
      for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(s.weights[i]) && s.weights[i] > 0) w_[i] = s.weights[i];
    }
    for (const Pt& c : cps_)
      if (!Finite(c)) return false;
    knots_ = s.knots;
    bool usable = knots_.size() == n + static_cast<std::size_t>(p_) + 1;
    for (std::size_t i = 0; usable && i < knots_.size(); ++i)
      if (!std::isfinite(knots_[i]) || (i > 0 && knots_[i] < knots_[i - 1])) usable = false;
    if (usable && !(knots_[n] > knots_[static_cast<std::size_t>(p_)])) usable = false;
    if (!usable) knots_ = ClampedUniform(n, p_);
    return true;
  }
  double Start() const { return knots_[static_cast<std::size_t>(p_)]; }
  double End() const { return knots_[cps_.size()]; }
  // Indices k of the non-empty spans [knots[k], knots[k+1]) of the domain.
  std::vector<std::size_t> Spans() const {
    std::vector<std::size_t> spans;
    for (std::size_t k = static_cast<std::size_t>(p_); k < cps_.size(); ++k)
      if (knots_[k + 1] > knots_[k]) spans.push_back(k);
    return spans;
  }
  double Knot(std::size_t i) const { return knots_[i]; }

  // de Boor on span k (knots[k] <= u <= knots[k+1]).
  Pt At(std::size_t k, double u) const {
    std::array<double, 27> x{}, y{}, w{};
    for (int j = 0; j <= p_; ++j) {
      const std::size_t i = k - static_cast<std::size_t>(p_) + static_cast<std::size_t>(j);
      x[j] = cps_[i].x * w_[i];
      y[j] = cps_[i].y * w_[i];
      w[j] = w_[i];
    }
    for (int r = 1; r <= p_; ++r)
      for (int j = p_; j >= r; --j) {
        const std::size_t i = k - static_cast<std::size_t>(p_) + static_cast<std::size_t>(j);
        const double denom = knots_[i + static_cast<std::size_t>(p_) + 1 - r] - knots_[i];
        const double a = denom > 0 ? (u - knots_[i]) / denom : 0;
        x[j] = (1 - a) * x[j - 1] + a * x[j];
        y[j] = (1 - a) * y[j - 1] + a * y[j];
        w[j] = (1 - a) * w[j - 1] + a * w[j];
      }
    const double wp = w[p_];
    if (!(wp != 0)) return Pt{x[p_], y[p_]};
    return Pt{x[p_] / wp, y[p_] / wp};
  }

 private:
  int p_ = 3;
  std::vector<Pt> cps_;
  std::vector<double> w_;
  std::vector<double> knots_;
};

// Appends the samples of (u0, u1] on span k, bisecting until the chord height is small.
bool SampleSpan(const Evaluator& e, std::size_t k, double u0, const Pt& a, double u1,
                const Pt& b, int depth, double tolerance, std::vector<Pt>& out) {
  const double um = 0.5 * (u0 + u1);
  const Pt m = e.At(k, um);
  const bool flat = depth >= kMinSpanDepth && SegmentDistance(m, a, b) <= tolerance &&
                    SegmentDistance(e.At(k, 0.5 * (u0 + um)), a, b) <= tolerance &&
                    SegmentDistance(e.At(k, 0.5 * (um + u1)), a, b) <= tolerance;
  if (flat || depth >= kMaxSpanDepth) {
    if (out.size() >= kMaxSamples) return false;
    out.push_back(b);
    return true;
  }
  return SampleSpan(e, k, u0, a, um, m, depth + 1, tolerance, out) &&
         SampleSpan(e, k, um, m, u1, b, depth + 1, tolerance, out);
}

// Non-zero basis functions of degree 3 at u on span s (Piegl and Tiller, algorithm A2.2).
std::array<double, 4> CubicBasis(const std::vector<double>& U, std::size_t s, double u) {
  std::array<double, 4> N{}, left{}, right{};
  N[0] = 1;
  for (int j = 1; j <= 3; ++j) {
    left[j] = u - U[s + 1 - j];
    right[j] = U[s + j] - u;
    double saved = 0;
    for (int r = 0; r < j; ++r) {
      const double denom = right[r + 1] + left[j - r];
      const double t = denom != 0 ? N[r] / denom : 0;
      N[r] = saved + right[r + 1] * t;
      saved = left[j - r] * t;
    }
    N[j] = saved;
  }
  return N;
}

}  // namespace

bool SampleEllipse(const Pt& centre, const Pt& major, const Pt& minor, double t0, double t1,
                   double tolerance, std::vector<Pt>& out) {
  out.clear();
  if (!Finite(centre) || !Finite(major) || !Finite(minor) || !std::isfinite(t0) ||
      !std::isfinite(t1) || !(tolerance > 0))
    return false;
  const double a = std::max(std::hypot(major.x, major.y), std::hypot(minor.x, minor.y));
  if (!(a > 0)) return false;
  double sweep = t1 - t0;
  if (std::fabs(sweep) > 1e6) return false;
  sweep = std::fmod(sweep, 2 * kPi);
  if (sweep <= 1e-12) sweep += 2 * kPi;
  // The second derivative in t has length at most a, so a step dt keeps the chord height
  // below a·dt²/8.
  const double dt = std::sqrt(8 * tolerance / a);
  const double steps = std::ceil(sweep / dt);
  if (!(steps < static_cast<double>(kMaxSamples))) return false;
  const int n = std::max(4, static_cast<int>(steps));
  out.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const double t = t0 + sweep * i / n;
    const double c = std::cos(t), s = std::sin(t);
    out.push_back(Pt{centre.x + c * major.x + s * minor.x, centre.y + c * major.y + s * minor.y});
  }
  return true;
}

bool SampleSpline(const Spline& spline, double tolerance, std::vector<Pt>& out) {
  out.clear();
  Evaluator e;
  if (!(tolerance > 0) || !e.Init(spline)) return false;
  const std::vector<std::size_t> spans = e.Spans();
  if (spans.empty()) return false;
  out.push_back(e.At(spans.front(), e.Start()));
  for (std::size_t k : spans) {
    const double u0 = e.Knot(k), u1 = e.Knot(k + 1);
    if (!SampleSpan(e, k, u0, out.back(), u1, e.At(k, u1), 0, tolerance, out)) {
      out.clear();
      return false;
    }
  }
  for (const Pt& p : out)
    if (!Finite(p)) {
      out.clear();
      return false;
    }
  return true;
}

bool SplineThroughPoints(const std::vector<Pt>& fitPoints, const Pt* startTangent,
                         const Pt* endTangent, Spline& out) {
  std::vector<Pt> q;
  for (const Pt& p : fitPoints) {
    if (!Finite(p)) return false;
    if (q.empty() || Dist(q.back(), p) > 1e-12) q.push_back(p);
  }
  if (q.size() < 2) return false;
  const std::size_t n = q.size() - 1;  // last point index
  std::vector<double> chord(n);
  double total = 0;
  for (std::size_t k = 0; k < n; ++k) total += chord[k] = Dist(q[k], q[k + 1]);
  if (!(total > 0) || !std::isfinite(total)) return false;
  std::vector<double> u(n + 1, 0.0);
  for (std::size_t k = 1; k < n; ++k) u[k] = u[k - 1] + chord[k - 1] / total;
  u[n] = 1;

  // End derivatives: the given direction or Akima's five-point estimate (the chord vectors
  // extended by two at each end), with the length of the whole polygon as magnitude.
  auto unit = [](Pt v) {
    const double l = std::hypot(v.x, v.y);
    return l > 0 && std::isfinite(l) ? Pt{v.x / l, v.y / l} : Pt{0, 0};
  };
  auto estimate = [&](bool atStart) {
    if (n < 2) return unit(Pt{q[1].x - q[0].x, q[1].y - q[0].y});
    // d[j + 2] is the chord vector q[j] - q[j - 1] for j = 1 .. n; two extra on each side.
    std::vector<Pt> d(n + 5);
    for (std::size_t j = 1; j <= n; ++j) d[j + 2] = Pt{q[j].x - q[j - 1].x, q[j].y - q[j - 1].y};
    auto extend = [](const Pt& a, const Pt& b) { return Pt{2 * a.x - b.x, 2 * a.y - b.y}; };
    d[2] = extend(d[3], d[4]);
    d[1] = extend(d[2], d[3]);
    d[n + 3] = extend(d[n + 2], d[n + 1]);
    d[n + 4] = extend(d[n + 3], d[n + 2]);
    auto cross = [](const Pt& a, const Pt& b) { return std::fabs(a.x * b.y - a.y * b.x); };
    // Tangent at point k (0 or n) from the chord vectors around it.
    const std::size_t k = atStart ? 0 : n;
    const Pt& qm1 = d[k + 1];
    const Pt& q0 = d[k + 2];
    const Pt& q1 = d[k + 3];
    const Pt& q2 = d[k + 4];
    const double v1 = cross(qm1, q0), v2 = cross(q1, q2);
    const double alpha = v1 + v2 > 0 ? v1 / (v1 + v2) : 0.5;
    return unit(Pt{(1 - alpha) * q0.x + alpha * q1.x, (1 - alpha) * q0.y + alpha * q1.y});
  };
  Pt d0 = startTangent ? unit(*startTangent) : Pt{0, 0};
  if (d0.x == 0 && d0.y == 0) d0 = estimate(true);
  Pt dn = endTangent ? unit(*endTangent) : Pt{0, 0};
  if (dn.x == 0 && dn.y == 0) dn = estimate(false);
  d0 = Pt{d0.x * total, d0.y * total};
  dn = Pt{dn.x * total, dn.y * total};

  // Knots 0,0,0,0, u1 .. u(n-1), 1,1,1,1 and n + 3 control points.
  std::vector<double> U;
  for (int i = 0; i < 4; ++i) U.push_back(0);
  for (std::size_t k = 1; k < n; ++k) U.push_back(u[k]);
  for (int i = 0; i < 4; ++i) U.push_back(1);
  const std::size_t size = n + 3;

  // Banded system: row i holds columns i-4 .. i+4 at band[i][col - i + 4].
  constexpr int kHalf = 4;
  std::vector<std::array<double, 2 * kHalf + 1>> band(size);
  std::vector<Pt> rhs(size);
  for (auto& row : band) row.fill(0);
  auto set = [&](std::size_t row, std::size_t col, double v) {
    band[row][col + kHalf - row] = v;
  };
  set(0, 0, 1);
  rhs[0] = q[0];
  set(1, 0, -1);
  set(1, 1, 1);
  rhs[1] = Pt{U[4] / 3 * d0.x, U[4] / 3 * d0.y};
  for (std::size_t k = 1; k < n; ++k) {
    const std::size_t s = k + 3;  // U[s] == u[k]
    const std::array<double, 4> N = CubicBasis(U, s, u[k]);
    for (int j = 0; j < 4; ++j) set(k + 1, s - 3 + static_cast<std::size_t>(j), N[j]);
    rhs[k + 1] = q[k];
  }
  set(n + 1, n + 1, -1);
  set(n + 1, n + 2, 1);
  rhs[n + 1] = Pt{(1 - U[n + 2]) / 3 * dn.x, (1 - U[n + 2]) / 3 * dn.y};
  set(n + 2, n + 2, 1);
  rhs[n + 2] = q[n];

  // Gaussian elimination inside the band (the collocation matrix needs no pivoting).
  auto at = [&](std::size_t row, std::size_t col) -> double& {
    return band[row][col + kHalf - row];
  };
  for (std::size_t i = 0; i < size; ++i) {
    const double pivot = at(i, i);
    if (!(std::fabs(pivot) > 1e-14)) return false;
    for (std::size_t r = i + 1; r < size && r <= i + kHalf; ++r) {
      const double f = at(r, i) / pivot;
      if (f == 0) continue;
      for (std::size_t c = i; c < size && c <= i + kHalf; ++c)
        if (c + kHalf >= r && c <= r + kHalf) at(r, c) -= f * at(i, c);
      rhs[r].x -= f * rhs[i].x;
      rhs[r].y -= f * rhs[i].y;
    }
  }
  std::vector<Pt> cps(size);
  for (std::size_t i = size; i-- > 0;) {
    Pt v = rhs[i];
    for (std::size_t c = i + 1; c < size && c <= i + kHalf; ++c) {
      v.x -= at(i, c) * cps[c].x;
      v.y -= at(i, c) * cps[c].y;
    }
    cps[i] = Pt{v.x / at(i, i), v.y / at(i, i)};
    if (!Finite(cps[i])) return false;
  }
  out.degree = 3;
  out.controlPoints = std::move(cps);
  out.weights.clear();
  out.knots = std::move(U);
  return true;
}

void FitArcs(const std::vector<Pt>& samples, double tolerance,
             const std::function<void(const Piece&)>& emit) {
  std::vector<Pt> p;
  p.reserve(samples.size());
  for (const Pt& s : samples)
    if (p.empty() || Dist(p.back(), s) > 1e-9) p.push_back(s);
  const int n = static_cast<int>(p.size()) - 1;
  if (n < 1) return;

  auto lineFits = [&](int i, int j) {
    for (int k = i + 1; k < j; ++k)
      if (SegmentDistance(p[k], p[i], p[j]) > tolerance) return false;
    return true;
  };
  // The circle through p[i], p[(i+j)/2] and p[j], when every sample between lies on it and
  // the samples turn one way by less than a full turn.
  auto arcFits = [&](int i, int j, Pt& c, double& r, bool& ccw) {
    const Pt& a = p[i];
    const Pt& b = p[(i + j) / 2];
    const Pt& e = p[j];
    const double d = 2 * (a.x * (b.y - e.y) + b.x * (e.y - a.y) + e.x * (a.y - b.y));
    if (d == 0) return false;
    const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, e2 = e.x * e.x + e.y * e.y;
    c = Pt{(a2 * (b.y - e.y) + b2 * (e.y - a.y) + e2 * (a.y - b.y)) / d,
           (a2 * (e.x - b.x) + b2 * (a.x - e.x) + e2 * (b.x - a.x)) / d};
    r = Dist(a, c);
    if (!std::isfinite(r) || r > kMaxArcRadius) return false;
    ccw = d > 0;
    double turned = 0;
    for (int k = i; k < j; ++k) {
      if (k > i && std::fabs(Dist(p[k], c) - r) > tolerance) return false;
      const double cross = (p[k].x - c.x) * (p[k + 1].y - c.y) - (p[k].y - c.y) * (p[k + 1].x - c.x);
      const double dot = (p[k].x - c.x) * (p[k + 1].x - c.x) + (p[k].y - c.y) * (p[k + 1].y - c.y);
      if ((cross > 0) != ccw) return false;
      turned += std::fabs(std::atan2(cross, dot));
    }
    return turned < 1.5 * kPi;
  };

  int i = 0;
  while (i < n) {
    int best = i + 1;
    bool bestArc = false;
    Pt bestCentre;
    double bestRadius = 0;
    bool bestCcw = true;
    for (int j = i + 2; j <= n && j - i <= kMaxRun; ++j) {
      if (lineFits(i, j)) {
        best = j;
        bestArc = false;
        continue;
      }
      Pt c;
      double r;
      bool ccw;
      if (!arcFits(i, j, c, r, ccw)) break;
      best = j;
      bestArc = true;
      bestCentre = c;
      bestRadius = r;
      bestCcw = ccw;
    }
    Piece piece;
    piece.a = p[i];
    piece.b = p[best];
    if (bestArc) {
      const Pt& first = bestCcw ? p[i] : p[best];
      const Pt& last = bestCcw ? p[best] : p[i];
      auto angle = [&](const Pt& q) {
        double deg = std::atan2(q.y - bestCentre.y, q.x - bestCentre.x) * 180 / kPi;
        if (deg < 0) deg += 360;
        return deg;
      };
      piece.isArc = true;
      piece.centre = bestCentre;
      piece.radius = 0.5 * (Dist(first, bestCentre) + Dist(last, bestCentre));
      piece.startAngle = angle(first);
      piece.endAngle = angle(last);
      if (piece.endAngle <= piece.startAngle) piece.endAngle += 360;
      (void)bestRadius;
    }
    emit(piece);
    i = best;
  }
}

}  // namespace dxfcurves
