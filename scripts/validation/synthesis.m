% Peer results of GNU Octave's control package for the plant set: ranks of the
% controllability and observability matrices, the stabilising Riccati solution with its
% gains and closed-loop polynomial, and for a subset the optimal transient on the time grid
% of the optimal control window.
%   octave-cli synthesis.m <plants.csv> <out directory>
pkg load control
args = argv();
plantsFile = args{1};
outDir = args{2};

fid = fopen(plantsFile);
fgetl(fid); fgetl(fid);
cols = textscan(fid, '%d %s %f %f %f %f %f', 'Delimiter', ',');
fclose(fid);
ids = cols{1}; sets = cols{2};
q = cols{3}; a1 = cols{4}; a2 = cols{5}; b0 = cols{6}; b1 = cols{7};
n = numel(ids);

out = fopen(fullfile(outDir, 'octave_synthesis.csv'), 'w');
fprintf(out, '# GNU Octave %s, control %s: ctrb/obsv/rank, care\n', version(), ...
        pkg('list', 'control'){1}.version);
fprintf(out, ['id,rank_ctrb,rank_obsv,svratio_ctrb,svratio_obsv,care,' ...
              'P11,P12,P22,K1,K2,cl1,cl0\n']);
careOk = false(n, 1);
radius = nan(n, 1);
gains = nan(n, 2);
for k = 1:n
  g = b0(k) - a2(k) * b1(k);
  F = [0 1; -a1(k) -a2(k)];
  B = [b1(k); g];
  % Controllability in the solver's model, observability in the canonical one.
  Fc = [0 1; -a1(k) -a2(k)];
  Cc = [b0(k) b1(k)];
  Mc = ctrb(F, B);
  Mo = obsv(Fc, Cc);
  sc = svd(Mc); so = svd(Mo);
  status = 1;
  P = nan(2); K = nan(1, 2); cl = nan(1, 3);
  try
    [P, L, K] = care(F, B, diag([q(k) 0]), 1);
    if all(real(L) < 0)
      status = 0;
    else
      status = 2;
    end
    cl = poly(F - B * K);
  catch err
    % 1: care finds (F, B) not stabilisable; 3: it fails otherwise.
    if any(strfind(err.message, 'not stabilizable'))
      status = 1;
    else
      status = 3;
    end
  end
  careOk(k) = status == 0;
  if careOk(k)
    radius(k) = max(abs(eig(F - B * K)));
    gains(k, :) = K;
  end
  % The singular values behind Octave's rank decision, for the plants made to be nearly
  % uncontrollable and wherever Octave finds a rank below 2 (elsewhere they are left out to
  % keep the file small).
  if strcmp(sets{k}, 'near-uncontrollable') || rank(Mc) < 2 || rank(Mo) < 2
    ratios = sprintf('%.3e,%.3e', sc(end) / max(sc(1), realmin), so(end) / max(so(1), realmin));
  else
    ratios = ',';
  end
  fprintf(out, '%d,%d,%d,%s,%d,%.16g,%.16g,%.16g,%.16g,%.16g,%.16g,%.16g\n', ...
          ids(k), rank(Mc), rank(Mo), ratios, status, P(1, 1), P(1, 2), P(2, 2), K(1), K(2), ...
          cl(2), cl(3));
end
fclose(out);

% The optimal transient y, u from y(0) = 10, y'(0) = 3 over 0..5 (the window's defaults)
% for about 30 plants, evenly picked from those of the grid and random sets whose closed
% loop is not too fast for the coarsest grid, sampled at the instants j*tEnd/10 (j even),
% which lie on every grid.
Ns = [20 40 100 200 400 1000 2000];
y0 = 10; y1 = 3; tEnd = 5;
% The window starts the loop from y(0), y'(0) through the determinant D, which must not vanish.
D = nan(n, 1);
for k = find(careOk)'
  cl = poly(eig([0 1; -a1(k) -a2(k)] - [b1(k); b0(k) - a2(k) * b1(k)] * gains(k, :)));
  D(k) = b0(k) * (b0(k) - b1(k) * cl(2)) + b1(k)^2 * cl(3);
end
candidates = find(careOk & radius < 6 & abs(D) > 1e-9 & ...
                  (strcmp(sets, 'grid') | strcmp(sets, 'random')));
subset = candidates(1:round(numel(candidates) / 30):end);
out = fopen(fullfile(outDir, 'octave_transients.csv'), 'w');
fprintf(out, '# GNU Octave %s, control %s: initial on t = i*tEnd/N, y(0) = %g, y''(0) = %g, tEnd = %g\n', ...
        version(), pkg('list', 'control'){1}.version, y0, y1, tEnd);
fprintf(out, 'id,N,j,y,u\n');
for k = subset'
  g = b0(k) - a2(k) * b1(k);
  F = [0 1; -a1(k) -a2(k)];
  B = [b1(k); g];
  K = gains(k, :);
  % y = x1 and y' = x2 + b1*u with u = -K*x.
  x0 = [y0; (y1 + b1(k) * K(1) * y0) / (1 - b1(k) * K(2))];
  sys = ss(F - B * K, zeros(2, 1), [1 0; -K], zeros(2, 1));
  for N = Ns
    t = (0:N) * (tEnd / N);
    yu = initial(sys, x0, t);
    for j = 2:2:10
      i = j * N / 10 + 1;
      fprintf(out, '%d,%d,%d,%.17g,%.17g\n', ids(k), N, j, yu(i, 1), yu(i, 2));
    end
  end
end
fclose(out);
